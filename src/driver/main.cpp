// hapfine: fine-scale mapping of a disease mutation by Markov chain Monte Carlo over the
// genealogy of the disease chromosomes.
#include <cstdio>

#include "base/text_output.h"
#include "driver/program.h"

int main(int argc, char** argv) {
  hapfine::TextOut screen(stdout, "standard output", 4);
  return hapfine::run_program(argc, argv, screen);
}
