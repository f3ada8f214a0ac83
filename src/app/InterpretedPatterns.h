#pragma once

namespace vigilex {

// The program's regular expressions match short texts (server dates, version and build numbers, serials) a few
// times a minute. Compiled to machine code, as Qt does by default, each would take an executable page of its own
// and the first would bring the pattern compiler's code into memory for good; interpreted, a match costs a few
// microseconds more.
//
// Qt reads its choice (QT_ENABLE_REGEXP_JIT) once, when it compiles its first pattern: call this first thing in
// main, while the program has no other thread. A choice already in the environment is kept, and the programs the
// agent starts do not inherit ours.
void interpretRegularExpressions();

} // namespace vigilex
