#pragma once

#include <string>
#include <vector>

#include "messages/MessageSink.h"

namespace pelmora::testing {

// Records every line the code under test says, from its construction to its
// destruction, in place of the console.
class RecordingSink : public MessageSink {
public:
    RecordingSink() : previous(installMessageSink(this)) {}
    ~RecordingSink() override { installMessageSink(previous); }
    RecordingSink(const RecordingSink&) = delete;
    RecordingSink& operator=(const RecordingSink&) = delete;

    void line(const std::string& text) override { recorded.push_back(text); }

    const std::vector<std::string>& lines() const { return recorded; }
    // The lines as the console shows them: each followed by a newline.
    std::string text() const
    {
        std::string all;
        for (const std::string& line : recorded) {
            all += line + '\n';
        }
        return all;
    }

private:
    MessageSink* previous;
    std::vector<std::string> recorded;
};

} // namespace pelmora::testing
