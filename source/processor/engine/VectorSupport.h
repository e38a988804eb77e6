#pragma once

// Whether the processor runs 256-bit vector instructions. Decided once when the
// library loads; the kernels that use them give the same bits as their narrow forms.
bool hasWideVectors() noexcept;

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
 #define TARVEL_WIDE_VECTORS 1
 #define TARVEL_WIDE_TARGET __attribute__ ((target ("avx")))
#else
 #define TARVEL_WIDE_VECTORS 0
 #define TARVEL_WIDE_TARGET
#endif
