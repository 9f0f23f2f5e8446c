// Seam of the UTF-8 counting and validation for tests, benchmarks and fuzz
// targets, which cover each of the vector paths on one processor.
#pragma once

// utf8_length and utf8_invalid use 32-byte (AVX2) or 16-byte (SSE2)
// vectors where the processor has them, or go byte by byte (0). Narrows
// the choice to at most `width` (bounded by what the processor offers)
// and returns the width now in use. The results never depend on it.
int utf8_test_set_vector_width(int width);
