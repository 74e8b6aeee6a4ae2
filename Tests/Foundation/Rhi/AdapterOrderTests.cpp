// The order in which back ends offer their adapters.
#include "Foundation/Rhi/AdapterOrder.h"

#include <gtest/gtest.h>

namespace foundation::rhi
{
namespace
{

// Reports just the two fields the test needs: the type to be ranked by, and an id that tells
// adapters of equal type apart.
class FakeAdapter final : public Adapter
{
public:
    FakeAdapter(AdapterType type, u32 id) : m_type(type), m_id(id) {}
    void GetInfo(AdapterInfo& out) override
    {
        out.type = m_type;
        out.deviceId = m_id;
    }
    ErrorCode CreateDevice(DeviceDesc const&, Device*& out) override
    {
        // Clears the output on failure, so the caller is not left with an indeterminate pointer.
        out = nullptr;
        return ErrorCode::NotSupported;
    }

private:
    AdapterType m_type;
    u32 m_id;
};

TEST(SortAdaptersByPreference, PutsDiscreteFirstAndKeepsTheOrderOfEqualRanks)
{
    FakeAdapter integrated(AdapterType::Integrated, 1);
    FakeAdapter cpu(AdapterType::Cpu, 2);
    FakeAdapter discreteA(AdapterType::Discrete, 3);
    FakeAdapter unknown(AdapterType::Unknown, 4);
    FakeAdapter discreteB(AdapterType::Discrete, 5);
    core::Array<Adapter*> adapters;
    for (Adapter* adapter :
         {static_cast<Adapter*>(&integrated), static_cast<Adapter*>(&cpu), static_cast<Adapter*>(&discreteA),
          static_cast<Adapter*>(&unknown), static_cast<Adapter*>(&discreteB)})
        adapters.PushBack(adapter);
    SortAdaptersByPreference(adapters);
    // The discrete adapters 3 and 5 come first in the order they were added, then integrated 1,
    // unknown 4 and CPU 2. A sort that is not stable could swap 3 and 5.
    u32 const expected[] = {3, 5, 1, 4, 2};
    // The loop below indexes five entries, so a wrong size ends the test here.
    ASSERT_EQ(adapters.Size(), 5u);
    for (usize i = 0; i < 5; ++i)
        EXPECT_EQ(adapters[i]->Info().deviceId, expected[i]) << "position " << i;
}

} // namespace
} // namespace foundation::rhi
