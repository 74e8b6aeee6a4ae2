/*
 * Records serializer calls as short strings, so a test can compare a whole payload with a list of
 * log lines. When writing, it logs the values handed in. When reading, array counts and scalars
 * are taken from the front of `numbers` and strings from the front of `texts`, then logged the
 * same way, so both directions leave comparable logs. A test must fill the scripts, and set
 * `failAt` if wanted, before it starts to read.
 */
#pragma once
// A keyless serializer double for the serialization tests.

#include "Foundation/Core/Serialization/BinarySerializer.h"
#include "Foundation/Core/Serialization/Serializer.h"

#include <cstring>
#include <string>
#include <vector>

namespace foundation::core::testing
{

// A keyless form that logs each operation, and when reading serves values
// from a script; it can fail the payload at a chosen value.
class ScriptSerializer final : public Serializer
{
public:
    explicit ScriptSerializer(SerializeMode mode, bool bulk = false) : Serializer(mode), m_bulk(bulk) {}

    void Key(char const* name) override { log.push_back(std::string("key ") + name); }
    void BeginObject() override { log.push_back("{"); }
    void EndObject() override { log.push_back("}"); }
    void BeginArray(u32& count) override
    {
        if (IsReading())
            count = static_cast<u32>(NextNumber());
        log.push_back("[" + std::to_string(count));
    }
    void EndArray() override { log.push_back("]"); }
    void Scalar(void* value, ScalarKind kind) override
    {
        if (IsReading())
        {
            // The low bytes of the script number become the value, so on a little-endian machine a
            // float has to be scripted as its bit pattern, not as a converted integer.
            u64 const number = NextNumber();
            std::memcpy(value, &number, Width(kind));
        }
        // At most four bytes reach the log: a u64 shows just its low 32 bits, and a float shows
        // its bits as an integer.
        u32 bits = 0;
        std::memcpy(&bits, value, Width(kind) < 4 ? Width(kind) : 4);
        log.push_back("scalar " + std::to_string(static_cast<int>(kind)) + " " + std::to_string(bits));
    }
    void Text(BasicString<char8_t>& text) override
    {
        if (IsReading())
        {
            // Strings are not counted towards `failAt`, and an exhausted script reads as an empty
            // string.
            std::string const next = texts.empty() ? std::string() : texts.front();
            if (!texts.empty())
                texts.erase(texts.begin());
            text = BasicString<char8_t>(reinterpret_cast<char8_t const*>(next.c_str()));
        }
        log.push_back("text " + std::string(reinterpret_cast<char const*>(text.CStr())));
    }
    void Blob(void*, usize size) override { log.push_back("blob " + std::to_string(size)); }
    bool BulkScalarArrays() const override { return m_bulk; }

    std::vector<std::string> log;
    std::vector<u64> numbers;
    std::vector<std::string> texts;
    // The value read at this index (counting from 0) fails the payload.
    int failAt = -1;

private:
    static usize Width(ScalarKind kind) { return ScalarSize(kind) != 0 ? ScalarSize(kind) : 1; }

    u64 NextNumber()
    {
        // Array counts and scalars share this index, so 0 is often a count. It advances even when
        // the script is empty, and a failing read still takes and returns its number.
        int const index = m_read++;
        if (index == failAt)
            Fail(ErrorCode::Internal);
        if (numbers.empty())
            return 0;
        u64 const value = numbers.front();
        numbers.erase(numbers.begin());
        return value;
    }

    bool m_bulk;
    int m_read = 0;
};

} // namespace foundation::core::testing
