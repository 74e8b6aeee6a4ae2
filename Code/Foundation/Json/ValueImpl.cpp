/*
 * Holds the parts of a JSON value that change or search its tree. An object keeps names and values
 * in two parallel arrays, and Set and Get scan the names in order, so both cost time linear in the
 * member count.
 */
#include "Foundation/Json/Value.h"

#include <cmath>

namespace foundation::json
{

core::i64 JsonValue::AsInt(core::i64 fallback) const
{
    if (!IsNumber() || std::isnan(m_number))
        return fallback;
    // Converting a double outside the range of i64 is undefined; clamp first.
    constexpr double kTwoTo63 = 9223372036854775808.0;
    // 2^63 - 1 has no exact double, so the upper bound is 2^63 itself, tested with >=. -2^63 is
    // exact and a valid i64, so below it the test is strict.
    if (m_number >= kTwoTo63)
        return INT64_MAX;
    if (m_number < -kTwoTo63)
        return INT64_MIN;
    return static_cast<core::i64>(m_number);
}

JsonValue& JsonValue::operator=(JsonValue const& other)
{
    // `other` may live in this tree, which the assignment ends: copy it first.
    if (this != &other)
        *this = JsonValue(other);
    return *this;
}

void JsonValue::ResetTo(JsonType type)
{
    *this = JsonValue(type);
}

void JsonValue::Set(String name, JsonValue value)
{
    if (!IsObject())
        ResetTo(JsonType::Object);
    for (core::usize i = 0; i < m_keys.Size(); ++i)
    {
        if (m_keys[i] == name)
        {
            m_items[i] = static_cast<JsonValue&&>(value);
            return;
        }
    }
    // Both arrays grow together, since index i must name the same member in each.
    m_keys.PushBack(static_cast<String&&>(name));
    m_items.PushBack(static_cast<JsonValue&&>(value));
}

void JsonValue::Add(JsonValue value)
{
    if (!IsArray())
        ResetTo(JsonType::Array);
    m_items.PushBack(static_cast<JsonValue&&>(value));
}

JsonValue JsonValue::Get(StringView name) const
{
    if (!IsObject())
        return JsonValue();
    for (core::usize i = 0; i < m_keys.Size(); ++i)
        if (m_keys[i] == name)
            return m_items[i];
    return JsonValue();
}

} // namespace foundation::json
