// Which pixel kernels are built. The hot loops (colour cube, blur, blends,
// pixel loads) have x86 vector versions and plain C++ versions with the same
// results; the x86 ones are built on x86 unless the portable build is asked
// for (-DVORTANA_PORTABLE=ON), which is how the plain ones are tested here.
#pragma once

#if (defined(__x86_64__) || defined(__i386__)) && !defined(VORTANA_PORTABLE)
#define VORTANA_X86_KERNELS 1
#else
#define VORTANA_X86_KERNELS 0
#endif

// A function built twice on x86, for the baseline and for x86-64-v3 (AVX2,
// FMA), the one to run chosen when the program loads; plain elsewhere.
#if VORTANA_X86_KERNELS
#define VORTANA_X86_V3_CLONES __attribute__((target_clones("arch=x86-64-v3", "default")))
#else
#define VORTANA_X86_V3_CLONES
#endif
