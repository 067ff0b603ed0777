/*
 * Carries an error's source position, code and text as an exception that owns copies of its
 * strings, and lets a built message be thrown in one call.
 */
#include "common/errorException.h"

#include <utility>

#include "common/message.h"

namespace Tolvarin::Common {

ErrorException::ErrorException(std::string file, int32_t line, int32_t code, std::string message)
    : m_file(std::move(file)), m_line(line), m_code(code), m_message(std::move(message))
{
}

ErrorException::~ErrorException() = default;

const char* ErrorException::what() const noexcept
{
    return m_message.c_str();
}

void ThrowError(const char* file, int32_t line, const Message& message)
{
    throw ErrorException(file, line, message.Code(), message.Text());
}

} // namespace Tolvarin::Common
