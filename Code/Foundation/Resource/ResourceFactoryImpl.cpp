/*
 * Gives both asynchronous stages an empty default result, so a factory that builds only
 * synchronously need not override them.
 */
#include "Foundation/Resource/ResourceFactory.h"

namespace foundation::resource
{

core::RefPtr<core::Object> IResourceFactory::DecodeStage(content::Instance&)
{
    return core::RefPtr<core::Object>();
}

core::RefPtr<core::Object> IResourceFactory::FinalizeStage(ResourceManager&, core::RefPtr<core::Object>)
{
    return core::RefPtr<core::Object>();
}

} // namespace foundation::resource
