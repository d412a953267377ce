// The benchmark runner, with the memory policy the command-line tool uses.
#include <benchmark/benchmark.h>

#include "platform/foundation/MemoryPolicy.h"

int main(int argc, char** argv) {
  vortana::keepLargeAllocations();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
