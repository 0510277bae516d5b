# Thin wrapper over CMake so that `make run` and `make test` work on a fresh clone: each first
# installs what it needs (scripts/setup.sh), then configures, builds and runs.
BUILD_DIR ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=
SETUP ?= scripts/setup.sh

.PHONY: all build programs run test study study-smoke clean

all: build

# Configures (or re-configures) the build; TESTS is ON or OFF. A build directory that
# `make run` configured without the tests gets them back from `make test`.
define configure
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=Release -DHAPFINE_TESTS=$(1) $(CMAKE_FLAGS)
endef

build:
	$(SETUP) test
	$(call configure,ON)
	cmake --build $(BUILD_DIR) -j $(JOBS)

# The programs alone: what `make run` needs, without GoogleTest.
programs:
	$(SETUP) run
	[ -f $(BUILD_DIR)/CMakeCache.txt ] || $(call configure,OFF)
	cmake --build $(BUILD_DIR) -j $(JOBS) --target programs

# Runs the bundled example in examples/ with the exploring sampler on two threads (about a
# minute) and writes its report; the result files and example.txt.html land beside the input.
run: programs
	cd examples && ../$(BUILD_DIR)/hapfine --explore --threads 2 example.txt
	cd examples && ../$(BUILD_DIR)/hapfine-report example.txt

test: build
	cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

# The calibration study (study/Snakefile): the smoke versions (the homogeneous study's and the
# heterogeneous one's, with --founders, and the one-input-as-several-jobs workflow of cluster/)
# run in seconds and in CI; the full one takes about two
# hours on two cores.
study-smoke: programs
	$(SETUP) study
	cd study && snakemake --cores $(JOBS) --configfile smoke.yaml --config bin_dir=../$(BUILD_DIR) --forceall --quiet
	cd study && snakemake --cores $(JOBS) --configfile founders_smoke.yaml --config bin_dir=../$(BUILD_DIR) --forceall --quiet
	cd cluster && snakemake --cores $(JOBS) --configfile smoke.yaml --config bin_dir=../$(BUILD_DIR) --forceall --quiet

study: programs
	$(SETUP) study
	cd study && snakemake --cores $(JOBS) --config bin_dir=../$(BUILD_DIR)

clean:
	rm -rf $(BUILD_DIR)
