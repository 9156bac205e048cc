// Log lines of the packet module: CUPS filter lines ("DEBUG: ...") on standard error.
#pragma once

// Writes a fixed text to standard error; every log line of the packet module goes through it.
void ErrorPrint(const char *text);
