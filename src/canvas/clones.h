// Hot pixel loops built twice, for AVX2 and for any x86-64, the better one picked when the program loads.
#pragma once

// Without trapping maths the compiler may turn selects between float results into vector blends; these
// loops never look at floating-point exceptions.
// ThreadSanitizer instruments the clones' resolver, which the loader runs before its runtime is up.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_THREAD__)
#define ZK_CLONES [[gnu::target_clones("avx2", "default"), gnu::optimize("O3", "no-trapping-math")]]
#else
#define ZK_CLONES
#endif
