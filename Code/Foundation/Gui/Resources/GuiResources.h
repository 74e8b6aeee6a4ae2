#pragma once
// GUI document and style-sheet assets. Records and products both keep the
// text only: markup is parsed when a document is built into nodes, CSS when a
// sheet is applied, each with its own parser's diagnostics.
#include "Foundation/Core/RefCounted.h"
#include "Foundation/Core/Serialization/ISerializable.h"
#include "Foundation/Core/Text/String.h"
#include "Foundation/Resource/ResourceFactory.h"

namespace foundation::gui
{

class GuiDocumentSource final : public core::ISerializable
{
public:
    // "GuiDocumentSource" in "rtti::gui", based on ISerializable.
    static core::TypeInfo const& StaticType();
    core::TypeInfo const& GetType() const override { return StaticType(); }
    // The text under the key "markup".
    void Serialize(core::ISerializer& serializer) override;

    core::BasicString<char8_t> markup;
};

class GuiDocument final : public core::Object
{
public:
    // "GuiDocument" in "rtti::gui", based on Object.
    static core::TypeInfo const& StaticType();
    core::TypeInfo const& GetType() const override { return StaticType(); }

    core::BasicString<char8_t> markup;
};

class GuiStyleSheetSource final : public core::ISerializable
{
public:
    // "GuiStyleSheetSource" in "rtti::gui", based on ISerializable.
    static core::TypeInfo const& StaticType();
    core::TypeInfo const& GetType() const override { return StaticType(); }
    // The text under the key "css".
    void Serialize(core::ISerializer& serializer) override;

    core::BasicString<char8_t> css;
};

class GuiStyleSheet final : public core::Object
{
public:
    // "GuiStyleSheet" in "rtti::gui", based on Object.
    static core::TypeInfo const& StaticType();
    core::TypeInfo const& GetType() const override { return StaticType(); }

    core::BasicString<char8_t> css;
};

// Carries the record's text into a new product, unexamined; null when the
// asset holds no record of Source's type.
template <class Product, class Source, core::BasicString<char8_t> Product::*ProductText,
          core::BasicString<char8_t> Source::*SourceText>
class GuiTextFactory final : public resource::IResourceFactory
{
public:
    explicit GuiTextFactory(core::IAllocator& allocator) : m_allocator(allocator) {}

    core::TypeInfo const& ProductType() const override { return Product::StaticType(); }
    core::TypeInfo const& CookedType() const override { return Source::StaticType(); }
    core::RefPtr<core::Object> Create(resource::ResourceManager& manager, content::Instance& instance) override;

private:
    core::IAllocator& m_allocator;
};

using GuiDocumentFactory =
    GuiTextFactory<GuiDocument, GuiDocumentSource, &GuiDocument::markup, &GuiDocumentSource::markup>;
using GuiStyleSheetFactory =
    GuiTextFactory<GuiStyleSheet, GuiStyleSheetSource, &GuiStyleSheet::css, &GuiStyleSheetSource::css>;

// The four types with the type registry, the two records' creators.
void RegisterGuiResource();

extern resource::ResourceFactoryDesc const kGuiResourceFactories[2];
// "gui", registering with RegisterGuiResource.
extern resource::ResourceModule const kGuiResourceModule;

} // namespace foundation::gui
