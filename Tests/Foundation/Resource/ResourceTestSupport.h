/*
 * Drives a ResourceManager through scripted factories, so a test can decide what each build does
 * and then read back what happened. ResourceTest owns the database, two ScriptedFactory objects
 * and, once MakeManager has run, the manager and its optional pool. AddAsset puts an instance in
 * the database under a record type, and a factory makes its product either in Create or in
 * DecodeStage followed by FinalizeStage. Both routes end in Build, which makes its scripted binds
 * through the same manager. The two factories of the fixture write to one build log, which gives
 * the build order across product types.
 */
#pragma once
// Shared pieces of the resource tests: product types, record types, factories
// whose builds follow a script (what they bind, whether they fail, how long
// a finalize takes) and count what they were asked, and a content database
// of instances that exist only in memory.
#include "Foundation/Content/Content.h"
#include "Foundation/Core/Logging/Logger.h"
#include "Foundation/Core/RTTI/TypeRegistry.h"
#include "Foundation/Core/Reflection/TypeBuilder.h"
#include "Foundation/Core/Serialization/BinarySerializer.h"
#include "Foundation/Core/Threading/TaskPool.h"
#include "Foundation/Resource/ResourceModule.h"
#include "Support/LogCapture.h"
#include "Support/StdText.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace foundation::resource::testing
{

using core::Guid;
using core::RefPtr;
using core::TypeInfo;
using ::foundation::testing::LogCapture;
using ::foundation::testing::LoggedLine;
using ::foundation::testing::Text;

inline core::StringView View(char const* text)
{
    return core::StringView(reinterpret_cast<char8_t const*>(text));
}

inline std::string GuidText(Guid const& guid)
{
    // The extra element is for the terminator, which the std::string constructor below needs to
    // find the end of the text.
    char8_t text[Guid::kTextLength + 1];
    guid.ToChars(text);
    return std::string(reinterpret_cast<char const*>(text));
}

// Compares the high half first and the low half only on a tie, which gives the strict ordering
// std::map and std::set need for Guid keys.
struct GuidLess
{
    bool operator()(Guid const& a, Guid const& b) const { return a.high != b.high ? a.high < b.high : a.low < b.low; }
};

// Products: a base with two derived kinds, and one of another family.
class Product : public core::Object
{
public:
    static TypeInfo const& StaticType()
    {
        // Built on the first call, which also builds the parent's info through its StaticType, so
        // the order of static initialization between the types does not matter.
        static TypeInfo const info =
            core::MakeTypeInfo<Product>("Product", "rtti::tests", &core::Object::StaticType(), 0);
        return info;
    }
    TypeInfo const& GetType() const override { return StaticType(); }

    Guid id;
    // Set by ScriptedFactory::Build from a count per factory that starts at 1, so a rebuilt
    // product can be told from the one before it.
    int generation = 0;
    // What its build bound, kept as a real product keeps its references.
    std::vector<RefPtr<ResourceHandle>> bound;
};

class TextureProduct final : public Product
{
public:
    static TypeInfo const& StaticType()
    {
        static TypeInfo const info =
            core::MakeTypeInfo<TextureProduct>("TextureProduct", "rtti::tests", &Product::StaticType(), 0);
        return info;
    }
    TypeInfo const& GetType() const override { return StaticType(); }
};

class MaterialProduct final : public Product
{
public:
    static TypeInfo const& StaticType()
    {
        static TypeInfo const info =
            core::MakeTypeInfo<MaterialProduct>("MaterialProduct", "rtti::tests", &Product::StaticType(), 0);
        return info;
    }
    TypeInfo const& GetType() const override { return StaticType(); }
};

class Unrelated final : public core::Object
{
public:
    static TypeInfo const& StaticType()
    {
        static TypeInfo const info =
            core::MakeTypeInfo<Unrelated>("Unrelated", "rtti::tests", &core::Object::StaticType(), 0);
        return info;
    }
    TypeInfo const& GetType() const override { return StaticType(); }
};

// What a decode hands its finalize.
class Decoded final : public core::Object
{
public:
    // The finalize is given no instance, so the id travels here from DecodeStage.
    Guid id;
};

// Record types the factories read; only their names matter here.
struct TextureRecordTag
{
};
struct MaterialRecordTag
{
};
struct UnrelatedRecordTag
{
};
struct OrphanRecordTag
{
};

inline TypeInfo const& TextureRecord()
{
    static TypeInfo const info = core::MakeTypeInfo<TextureRecordTag>("TextureSource", "rtti::tests", nullptr, 1);
    return info;
}
inline TypeInfo const& MaterialRecord()
{
    static TypeInfo const info = core::MakeTypeInfo<MaterialRecordTag>("MaterialSource", "rtti::tests", nullptr, 1);
    return info;
}
inline TypeInfo const& UnrelatedRecord()
{
    static TypeInfo const info = core::MakeTypeInfo<UnrelatedRecordTag>("UnrelatedSource", "rtti::tests", nullptr, 1);
    return info;
}
// A record no factory reads.
inline TypeInfo const& OrphanRecord()
{
    static TypeInfo const info = core::MakeTypeInfo<OrphanRecordTag>("OrphanSource", "rtti::orphans", nullptr, 1);
    return info;
}

// One bind a build makes.
struct BindStep
{
    // Build dereferences this without a check, so each step must name a type.
    TypeInfo const* type;
    Guid id;
    bool async = false;
};

// Builds a product of one type; every build first makes the binds scripted
// for its id. Counters are atomic: decodes run on workers.
class ScriptedFactory final : public IResourceFactory
{
public:
    using Maker = std::function<RefPtr<Product>()>;

    // Keeps references to both type infos, so they must outlive the factory, as the function-local
    // statics above do.
    ScriptedFactory(TypeInfo const& product, TypeInfo const& cooked, Maker make)
        : m_product(product), m_cooked(cooked), m_make(std::move(make))
    {
    }

    TypeInfo const& ProductType() const override { return m_product; }
    TypeInfo const& CookedType() const override { return m_cooked; }
    bool SupportsAsync() const override { return async; }

    RefPtr<core::Object> Create(ResourceManager& manager, content::Instance& instance) override
    {
        ++creates;
        return Build(manager, instance.Id());
    }

    // Makes no binds; those wait for FinalizeStage, which is given the manager. The call is
    // counted and a scripted warning logged before decodeFails returns null, so a failed decode
    // still shows in both.
    RefPtr<core::Object> DecodeStage(content::Instance& instance) override
    {
        ++decodes;
        if (decodeDelayMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(decodeDelayMs));
        if (warning.count(instance.Id()) != 0)
            Warn(instance.Id());
        if (decodeFails)
            return RefPtr<core::Object>();
        RefPtr<Decoded> decoded = core::MakeRef<Decoded>(core::DefaultAllocator());
        decoded->id = instance.Id();
        return RefPtr<core::Object>(std::move(decoded));
    }

    RefPtr<core::Object> FinalizeStage(ResourceManager& manager, RefPtr<core::Object> decoded) override
    {
        ++finalizes;
        if (finalizeDelayMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(finalizeDelayMs));
        // The unchecked cast holds because DecodeStage creates nothing but Decoded. A null from a
        // failed decode must not be passed in.
        return Build(manager, static_cast<Decoded&>(*decoded).id);
    }

    std::map<Guid, std::vector<BindStep>, GuidLess> binds;
    std::set<Guid, GuidLess> failing;
    // Builds of these log a warning of their own, as a factory finding a
    // damaged value does.
    std::set<Guid, GuidLess> warning;
    std::vector<std::string>* buildLog = nullptr;
    std::map<Guid, std::string, GuidLess> names;
    std::atomic<int> creates{0};
    std::atomic<int> decodes{0};
    std::atomic<int> finalizes{0};
    // Gets one entry at the start of each Build, failed builds included.
    std::vector<bool> asyncBindsSeen;
    bool async = false;
    bool decodeFails = false;
    int decodeDelayMs = 0;
    int finalizeDelayMs = 0;

private:
    RefPtr<core::Object> Build(ResourceManager& manager, Guid const& id)
    {
        asyncBindsSeen.push_back(manager.AsyncBindsEnabled());
        if (buildLog != nullptr)
            buildLog->push_back(names.count(id) != 0 ? names[id] : GuidText(id));
        // The handles are gathered before the product exists; if the build fails below, this
        // vector goes out of scope and drops its references.
        std::vector<RefPtr<ResourceHandle>> bound;
        auto const script = binds.find(id);
        if (script != binds.end())
        {
            for (BindStep const& step : script->second)
                bound.push_back(step.async ? manager.BindAsync(*step.type, step.id)
                                           : manager.Bind(*step.type, step.id));
        }
        // With async set, DecodeStage logs the warning, so a staged build does not log it twice.
        if (warning.count(id) != 0 && !async)
            Warn(id);
        // Failure comes after the binds, so a failing build has still asked for its dependencies
        // and left its line in the build log.
        if (failing.count(id) != 0)
            return RefPtr<core::Object>();
        RefPtr<Product> product = m_make();
        product->id = id;
        // Failed builds return earlier and use up no number: a success, a failure and a success
        // give generations 1 and 2.
        product->generation = ++m_generation;
        product->bound = std::move(bound);
        return RefPtr<core::Object>(std::move(product));
    }

    void Warn(Guid const& id) { core::Logf(core::LogLevel::Warning, u8"Factory", u8"a damaged value in {}", id); }

    TypeInfo const& m_product;
    TypeInfo const& m_cooked;
    Maker m_make;
    int m_generation = 0;
};

// A mount with no files: instances exist in memory only, which is all the
// manager reads of them.
class EmptyFileSystem final : public vfs::IFileSystem
{
public:
    core::UniquePtr<core::IStream> Open(core::StringView, core::sys::FileMode) override
    {
        return core::UniquePtr<core::IStream>();
    }
    bool Exists(core::StringView) override { return false; }
};

template <class P>
ScriptedFactory::Maker MakerOf()
{
    return [] { return RefPtr<Product>(core::MakeRef<P>(core::DefaultAllocator())); };
}

class ResourceTest : public ::testing::Test
{
protected:
    ResourceTest()
        : m_database(core::DefaultAllocator(), m_files, core::BinarySerializerFactory(), u8".rasset"),
          m_textures(TextureProduct::StaticType(), TextureRecord(), MakerOf<TextureProduct>()),
          m_materials(MaterialProduct::StaticType(), MaterialRecord(), MakerOf<MaterialProduct>())
    {
        m_textures.buildLog = &m_buildLog;
        m_materials.buildLog = &m_buildLog;
    }

    void TearDown() override
    {
        // The manager was given a raw pointer to the pool, so it is destroyed first.
        m_manager.reset();
        m_pool.reset();
    }

    // A manager over the database, with a pool of that many workers (none
    // for a negative count); the two scripted factories are registered.
    ResourceManager& MakeManager(int workers = -1)
    {
        // Same order as in TearDown. Only the manager and the pool are replaced; the database,
        // scripts, counters and build log carry over to the next manager.
        m_manager.reset();
        m_pool.reset();
        // Zero workers still makes a pool; only a negative count leaves the manager with a null
        // one.
        if (workers >= 0)
            m_pool = std::make_unique<core::TaskPool>(core::DefaultAllocator(), static_cast<unsigned>(workers));
        m_manager = std::make_unique<ResourceManager>(core::DefaultAllocator(), m_database, m_pool.get());
        m_manager->AddFactory(&m_textures);
        m_manager->AddFactory(&m_materials);
        return *m_manager;
    }

    Guid AddAsset(char const* name, TypeInfo const& record)
    {
        ++m_assets;
        // The count has already gone up, so the first asset gets high 0xa55e7001 and low 0x1001,
        // and later assets of the same test get different ids.
        Guid const id(0xa55e7000ull + static_cast<core::u64>(m_assets), 0x1000ull + static_cast<core::u64>(m_assets));
        m_database.RootGroup()->AddInstance(id, View(name), View(record.typeNamespace), View(record.name));
        // Both factories get the name, so the build log shows it whichever of them builds the
        // asset.
        m_textures.names[id] = name;
        m_materials.names[id] = name;
        return id;
    }

    static std::vector<std::string> Messages(LogCapture const& log, core::LogLevel level)
    {
        return log.Messages(level, "Resource");
    }

    // Members are destroyed in reverse order, so the factories and the database outlive the
    // manager, and the file system outlives the database.
    EmptyFileSystem m_files;
    content::ContentDatabase m_database;
    ScriptedFactory m_textures;
    ScriptedFactory m_materials;
    std::vector<std::string> m_buildLog;
    std::unique_ptr<core::TaskPool> m_pool;
    std::unique_ptr<ResourceManager> m_manager;
    int m_assets = 0;
};

} // namespace foundation::resource::testing
