// What the progress display needs to know about where stderr goes.
#pragma once

// True when stderr is an interactive terminal (a console window on Windows), not a file or pipe.
bool IsErrorTerminal();

// Width of that terminal in characters; 80 when it cannot be told.
int TerminalColumns();
