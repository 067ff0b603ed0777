#include "common/message.h"

#include "common/helpers.h"
#include "common/resourceHandler.h"

namespace Tolvarin::Common {

namespace {

const char kPlaceholder[] = "@@";

} // namespace

Message::Message(int32_t code) : m_code(code), m_text(ResourceHandler::GetMessage(code))
{
}

// Each Arg searches from the start of the text, so a value that itself holds "@@" receives the
// next value in its place. The value's text is only made when a placeholder is left.
Message& Message::Arg(const std::string& value)
{
    Fill(value);
    return *this;
}

Message& Message::Arg(const char* value)
{
    if (HasPlaceholder()) {
        Fill(value == nullptr ? std::string() : std::string(value));
    }
    return *this;
}

Message& Message::Arg(int32_t value)
{
    if (HasPlaceholder()) {
        Fill(ToString(value));
    }
    return *this;
}

Message& Message::Arg(uint32_t value)
{
    if (HasPlaceholder()) {
        Fill(ToString(value));
    }
    return *this;
}

Message& Message::Arg(int64_t value)
{
    if (HasPlaceholder()) {
        Fill(ToString(value));
    }
    return *this;
}

Message& Message::Arg(uint64_t value)
{
    if (HasPlaceholder()) {
        Fill(ToString(value));
    }
    return *this;
}

bool Message::HasPlaceholder() const
{
    return m_text.find(kPlaceholder) != std::string::npos;
}

void Message::Fill(const std::string& value)
{
    const std::string::size_type position = m_text.find(kPlaceholder);
    if (position == std::string::npos) {
        return;
    }
    std::string filled;
    filled.reserve(m_text.size() + value.size());
    filled.append(m_text, 0, position);
    filled += '{';
    filled += value;
    filled += '}';
    filled.append(m_text, position + 2, std::string::npos);
    m_text.swap(filled);
}

} // namespace Tolvarin::Common
