# Thin wrapper over CMake so that `make run` and `make test` work on a fresh clone.
BUILD_DIR ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=

.PHONY: all build run test clean

all: build

$(BUILD_DIR)/CMakeCache.txt:
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS)

build: $(BUILD_DIR)/CMakeCache.txt
	cmake --build $(BUILD_DIR) -j $(JOBS)

# Runs the bundled example in examples/ and writes its report; the result files and
# example.txt.html land beside the input.
run: build
	cd examples && ../$(BUILD_DIR)/hapfine example.txt
	cd examples && ../$(BUILD_DIR)/hapfine-report example.txt

test: build
	cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

clean:
	rm -rf $(BUILD_DIR)
