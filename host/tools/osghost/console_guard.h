#pragma once
// What osghost does so that its console cannot cost an export: descriptors 0-2 kept
// occupied, and during the export no write to a pipe or terminal that nobody reads
// can block.

// Opens /dev/null on each of standard input, output and error that is closed, so that
// no file the run opens (the run log, the output) takes its number and receives the
// console's lines.
void occupyStandardDescriptors();

// While one lives, the plug-in's console lines, which it writes on standard output,
// go nowhere or, with pluginLinesToError, to standard error; and standard error, where
// it is a pipe, FIFO or terminal, writes through a description of its own that never
// blocks: a line that would block is dropped, with the rest of the stream's lines
// until the guard ends. Standard output is osghost's own.
class NonBlockingConsole {
public:
    explicit NonBlockingConsole(bool pluginLinesToError);
    ~NonBlockingConsole();
    NonBlockingConsole(const NonBlockingConsole&) = delete;
    NonBlockingConsole& operator=(const NonBlockingConsole&) = delete;

private:
    int saved_[2] = {-1, -1};  // the original descriptors of 1 and 2, while replaced
};
