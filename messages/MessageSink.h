#pragma once

#include <sstream>
#include <string>

// Where every line the program prints goes. Code says what happened; the
// sink's owner decides where it shows: the program's sink writes the console,
// a test's sink records the lines to read them.
class MessageSink {
public:
    virtual ~MessageSink() = default;
    // One whole line, without its end.
    virtual void line(const std::string& text) = 0;
};

// The program's sink: each line to standard output, flushed at once, so
// that a reader of the console sees it as it happens.
class ConsoleSink : public MessageSink {
public:
    void line(const std::string& text) override;
};

// The sink lines go to now: a ConsoleSink unless another is installed.
MessageSink& messages();

// Makes `sink` the one lines go to (nullptr: the console again) and returns
// the one it replaces.
MessageSink* installMessageSink(MessageSink* sink);

// One line, written with << as to a stream and sent to messages() when the
// statement ends: Message() << "Saved " << name << ".";
class Message {
public:
    Message() = default;
    Message(const Message&) = delete;
    Message& operator=(const Message&) = delete;
    ~Message() { messages().line(text.str()); }

    template <typename T>
    Message& operator<<(const T& value)
    {
        text << value;
        return *this;
    }

private:
    std::ostringstream text;
};
