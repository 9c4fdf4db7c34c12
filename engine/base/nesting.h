// The one limit on how deeply outside input (JSON catalogues and answers, property lists) may nest
// arrays and objects. Real files nest a handful of levels; the limit keeps every reader, and every
// walk over what it read, far from the end of the stack.
#pragma once

namespace raro {

constexpr int kMaxNestingDepth = 256;

}
