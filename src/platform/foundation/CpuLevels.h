// Functions built twice, for the x86-64 baseline and for x86-64-v3 (AVX2,
// FMA), with the variant chosen when the program loads.
#pragma once

#define VORTANA_CPU_LEVELS __attribute__((target_clones("arch=x86-64-v3", "default")))

// The same for function templates. Clang cannot clone templates yet; its
// builds (the fuzz targets) take the baseline only.
#if defined(__clang__)
#define VORTANA_CPU_LEVELS_TEMPLATE
#else
#define VORTANA_CPU_LEVELS_TEMPLATE VORTANA_CPU_LEVELS
#endif
