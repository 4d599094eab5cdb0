#pragma once

namespace Velora::Test {

// How long a test waits at most for an event it needs (a signal, a row, a file, a frame). A wait
// ends as soon as its event comes, so the cap costs nothing on a machine that keeps up; it is set
// for one loaded several times over its cores, where a default of a few seconds is missed.
constexpr int EventWaitMs = 120000;

} // namespace Velora::Test
