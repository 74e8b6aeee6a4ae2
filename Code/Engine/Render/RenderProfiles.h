#pragma once
// Render settings shared as assets: environment profiles, post-process
// profiles and render quality levels. Each kind has the record the content
// database stores (its source), the runtime resource a factory builds from
// it, and all of them form the resource module "render.profiles".
#include "Engine/Render/EnvironmentSettings.h"
#include "Engine/Render/PostProcessSettings.h"
#include "Engine/Render/RenderQuality.h"
#include "Foundation/Core/Memory/Allocator.h"
#include "Foundation/Core/RTTI/Object.h"
#include "Foundation/Core/Serialization/ISerializable.h"
#include "Foundation/Resource/ResourceFactory.h"

namespace engine::render
{

namespace core = foundation::core;

// Sources: each holds one record, a new one its record's defaults.

class EnvironmentProfileSource final : public core::ISerializable
{
public:
    // "EnvironmentProfileSource" in "rtti::engine::render", data version 0.
    static core::TypeInfo const& StaticType();
    core::TypeInfo const& GetType() const override { return StaticType(); }
    // The values with the shadow reach; no "source" or "profile".
    void Serialize(core::ISerializer& serializer) override;

    EnvironmentSettings settings;
};

class PostProcessProfileSource final : public core::ISerializable
{
public:
    // "PostProcessProfileSource", data version 1, version 0 read as well.
    static core::TypeInfo const& StaticType();
    core::TypeInfo const& GetType() const override { return StaticType(); }
    // Version 0 profiles also hold "aaMode", read, dropped and warned about.
    void Serialize(core::ISerializer& serializer) override;

    PostProcessSettings settings;
};

class RenderQualitySource final : public core::ISerializable
{
public:
    // "RenderQualitySource", data version 0.
    static core::TypeInfo const& StaticType();
    core::TypeInfo const& GetType() const override { return StaticType(); }
    void Serialize(core::ISerializer& serializer) override;

    RenderQualitySettings settings;
};

// Resources. A profile's record leaves `source` and `profile` at Scene and empty.

class EnvironmentProfile final : public core::Object
{
public:
    // "EnvironmentProfile" in "rtti::engine::render", based on Object.
    static core::TypeInfo const& StaticType();
    core::TypeInfo const& GetType() const override { return StaticType(); }

    EnvironmentSettings settings;
};

class PostProcessProfile final : public core::Object
{
public:
    // "PostProcessProfile", based on Object.
    static core::TypeInfo const& StaticType();
    core::TypeInfo const& GetType() const override { return StaticType(); }

    PostProcessSettings settings;
};

class RenderQualityLevel final : public core::Object
{
public:
    // "RenderQualityLevel", based on Object.
    static core::TypeInfo const& StaticType();
    core::TypeInfo const& GetType() const override { return StaticType(); }

    RenderQualitySettings settings;
};

// Factories: each makes its products on the allocator it was built with, at
// once on the thread that binds. An instance without a stored object, or
// with one of another type, yields nothing.

class EnvironmentProfileFactory final : public foundation::resource::IResourceFactory
{
public:
    explicit EnvironmentProfileFactory(core::IAllocator& allocator) : m_allocator(allocator) {}

    core::TypeInfo const& ProductType() const override { return EnvironmentProfile::StaticType(); }
    core::TypeInfo const& CookedType() const override { return EnvironmentProfileSource::StaticType(); }
    // The whole record, with its sky texture bound through the manager.
    core::RefPtr<core::Object> Create(foundation::resource::ResourceManager& manager,
                                      foundation::content::Instance& instance) override;

private:
    core::IAllocator& m_allocator;
};

class PostProcessProfileFactory final : public foundation::resource::IResourceFactory
{
public:
    explicit PostProcessProfileFactory(core::IAllocator& allocator) : m_allocator(allocator) {}

    core::TypeInfo const& ProductType() const override { return PostProcessProfile::StaticType(); }
    core::TypeInfo const& CookedType() const override { return PostProcessProfileSource::StaticType(); }
    // The whole record, with its grading table bound through the manager.
    core::RefPtr<core::Object> Create(foundation::resource::ResourceManager& manager,
                                      foundation::content::Instance& instance) override;

private:
    core::IAllocator& m_allocator;
};

class RenderQualityFactory final : public foundation::resource::IResourceFactory
{
public:
    explicit RenderQualityFactory(core::IAllocator& allocator) : m_allocator(allocator) {}

    core::TypeInfo const& ProductType() const override { return RenderQualityLevel::StaticType(); }
    core::TypeInfo const& CookedType() const override { return RenderQualitySource::StaticType(); }
    core::RefPtr<core::Object> Create(foundation::resource::ResourceManager& manager,
                                      foundation::content::Instance& instance) override;

private:
    core::IAllocator& m_allocator;
};

// Registers, in the runtime type domain, each source (with a creator of a
// default instance in the serializable registry) followed by its resource:
// environment, post-process, quality.
void RegisterRenderProfileResources();

// Environment profile, post-process profile, quality level.
extern foundation::resource::ResourceFactoryDesc const kRenderProfileFactories[3];
// "render.profiles": RegisterRenderProfileResources and kRenderProfileFactories.
extern foundation::resource::ResourceModule const kRenderProfileResourceModule;

} // namespace engine::render
