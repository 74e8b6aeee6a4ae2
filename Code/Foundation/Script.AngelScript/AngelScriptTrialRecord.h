#pragma once
// The modules whose trial build (AngelScriptTrialBuild.h) came to its end,
// kept in a file across runs. The library's build is a function of the
// library, the engine's properties and registered interface and the
// sections, so a later start that finds all of them as they were builds the
// module without forking first: the fork copies the whole address space's
// tables, and every page the process writes after it faults once.
//
// Nothing is kept or looked up until a file is named.
#include "Foundation/Core/Base.h"
#include "Foundation/Core/Containers/Span.h"
#include "Foundation/Core/Text/String.h"
#include "Foundation/Script.AngelScript/AngelScriptForward.h"
#include "Foundation/Script/ScriptContext.h"

namespace foundation::script::angelscript
{

// Two hashes of the same bytes from different starts.
struct TrialKey
{
    core::u64 name = 0;
    core::u64 check = 0;

    bool operator==(TrialKey const&) const noexcept = default;
};

// Empty stops keeping and looking up. The file is read at the next look-up.
void SetTrialRecordFile(core::StringView path);

// The key of building `module` over `sources` (the module's sections, the
// prelude the back end adds excepted, with their include lines blanked or
// not): the library's version and options, the files the library and this
// back end were loaded from, the engine's properties and everything
// registered in it. False when no file is named, or when another module
// lives in the engine: its shared entities can take part in this build.
bool TrialKeyFor(asIScriptModule* module, core::Span<ScriptSection const> sources, bool includesBlanked, TrialKey& key);

// Whether a trial of this key came to its end before, in this run or one
// the file kept. A file that is not wholly a record counts as empty.
bool TrialRecorded(TrialKey const& key);

// Keeps the key, the newest last, and writes the file through a temporary
// one; the oldest keys go once there are more than the record holds.
void RecordTrial(TrialKey const& key);

} // namespace foundation::script::angelscript
