#pragma once

// The pointer selections that scripts arm: an area selection over a table of rectangles, or a click
// anywhere.

namespace tavro {

class Engine;

// Called at the start of every script step, so the test for "nothing armed" stays in line. While a
// selection is armed it follows the pointer; once no text is being typed and a button has been pressed,
// it stores the results in the variables the arming command named, disarms the selection and moves the
// script position to the armed target. Nothing can be armed yet: the commands that arm a selection only
// advance for now.
inline void SelectionPoll(Engine&) {}

}  // namespace tavro
