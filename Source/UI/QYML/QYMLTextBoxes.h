#pragma once
// Text boxes of drawings translate their text through the text language:
// installed at start-up (and by tests that need it), in place of the
// headless translation that shows the text as it is.
void InstallQYMLTextBoxes();
