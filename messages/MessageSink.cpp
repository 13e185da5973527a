/*
 * Routes each line to the installed sink, or to a console sink built on first use while none is
 * installed.
 */
#include "MessageSink.h"

#include <iostream>

namespace {

// Not owned: an installed sink must stay alive until another replaces it.
MessageSink* installed = nullptr;

} // namespace

void ConsoleSink::line(const std::string& text)
{
    std::cout << text << std::endl;
}

MessageSink& messages()
{
    static ConsoleSink console;
    return installed != nullptr ? *installed : console;
}

MessageSink* installMessageSink(MessageSink* sink)
{
    MessageSink* const previous = installed;
    installed = sink;
    return previous;
}
