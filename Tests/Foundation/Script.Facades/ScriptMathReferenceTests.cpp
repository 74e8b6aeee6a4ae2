// What scripts compute with the core math types and the entity facade, in
// both languages, against glm in double precision and analytic answers.
// glm works on column vectors: a row-vector matrix here is its transpose.
#include "Foundation/Core/RTTI/TypeRegistry.h"
#include "Foundation/Script.AngelScript/AngelScriptManager.h"
#include "Foundation/Script.Luau/LuauScript.h"
#include "Foundation/Script/ScriptNumbers.h"
#include "Support/FacadeWorld.h"

#include <cctype>
#include <cmath>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace foundation::script
{
namespace
{

// The view borrows the string's bytes without a copy, so the string must outlive it. A temporary
// passed straight into a call, as in View("math"), lasts until the whole expression is done.
core::StringView View(std::string const& text)
{
    return core::StringView(reinterpret_cast<char8_t const*>(text.data()), text.size());
}

// One back end with every registered type bound and one context.
struct Language
{
    std::string name;
    core::RefPtr<IScriptManager> manager;
    core::RefPtr<IScriptContext> context;
    // The context is given this member's address, so a Language lives on the heap and only its
    // unique_ptr moves.
    testing::RecordingErrorHandler errors;
};

// Binds whatever the global registry holds at this moment, so a test registers its own types
// before it builds a Languages.
std::unique_ptr<Language> Bind(std::string name, core::RefPtr<IScriptManager> manager)
{
    auto language = std::make_unique<Language>();
    language->name = std::move(name);
    language->manager = std::move(manager);
    for (core::TypeInfo const* type : core::GlobalTypeRegistry().All())
        language->manager->RegisterType(*type);
    // Order matters: the types are registered, then finalised, and only then is a context made.
    // The error handler goes in before a script is loaded, so load errors can be recorded too.
    language->manager->FinalizeTypes();
    language->context = language->manager->CreateContext();
    language->context->SetErrorHandler(&language->errors);
    return language;
}

// The neutral spelling of the cases in one language: "T::F" is a static
// call, "T(" a constructor, "v->M(" a member call, "[#i]" element i of an
// array (Luau's tables count from 1), "let T v" a local variable v of type T.
std::string Spelled(std::string const& source, bool luau)
{
    std::string out;
    // AngelScript is close to the neutral form: "let " and "#" are dropped and "->" becomes a dot.
    // "let Float3 v = a->position()" comes out as "Float3 v = a.position()". Static calls and
    // constructors pass unchanged.
    if (!luau)
    {
        // The loop's own ++i takes the last character of a match, so the branches skip one fewer
        // than they matched: 1 for "->" and 3 for "let ".
        for (usize i = 0; i < source.size(); ++i)
            if (source.compare(i, 2, "->") == 0)
                out += '.', ++i;
            else if (source.compare(i, 4, "let ") == 0)
                i += 3;
            else if (source[i] != '#')
                out += source[i];
        return out;
    }
    // Constructors get ".new" in Luau only for the types listed here, so a case that constructs
    // another type needs it added.
    static char const* const kTypes[] = {"Float2", "Float3", "Float4", "Color", "Quaternion", "Transform", "Entity"};
    for (usize i = 0; i < source.size();)
    {
        if (source.compare(i, 2, "::") == 0 || source.compare(i, 2, "->") == 0)
        {
            // Static members take a dot in Luau and methods a colon, which passes the object as
            // self: "Math::Sin" becomes "Math.Sin", "b->scale()" becomes "b:scale()".
            out += source[i] == ':' ? '.' : ':';
            i += 2;
            continue;
        }
        if (source.compare(i, 4, "let ") == 0)
        {
            // The declared type is AngelScript's alone.
            out += "local ";
            // Jumps past the type to the variable name: "let Mover@ m" becomes "local m". The type
            // must be spelled without spaces.
            i = source.find(' ', i + 4) + 1;
            continue;
        }
        if (source.compare(i, 2, "[#") == 0)
        {
            // "[#15]" becomes "[16]": the digits between the mark and the bracket are read and one
            // is added.
            usize const close = source.find(']', i);
            out += "[" + std::to_string(std::stoi(source.substr(i + 2, close - i - 2)) + 1) + "]";
            i = close + 1;
            continue;
        }
        bool replaced = false;
        for (char const* type : kTypes)
        {
            std::string const constructor = std::string(type) + "(";
            // Keeps a longer name that merely ends in a listed type from matching. The cast is
            // needed because isalnum is undefined for negative char values.
            bool const atWord = i == 0 || !std::isalnum(static_cast<unsigned char>(source[i - 1]));
            if (atWord && source.compare(i, constructor.size(), constructor) == 0)
            {
                out += std::string(type) + ".new(";
                i += constructor.size();
                replaced = true;
                break;
            }
        }
        // Luau numbers carry no float suffix.
        bool const suffix =
            !replaced && source[i] == 'f' && i > 0 && std::isdigit(static_cast<unsigned char>(source[i - 1]));
        // "0.7f" loses its f because a digit stands before it, while the f in "of(" stays. Names
        // in the cases should therefore not have an f right after a digit.
        if (suffix)
            ++i;
        else if (!replaced)
            out += source[i++];
    }
    return out;
}

struct Languages
{
    // The facade types are registered first, as Bind reads the registry. ExpectCases relies on the
    // order here when it compares entry 0, AngelScript, with entry 1, Luau.
    Languages()
    {
        testing::RegisterFacadeTestTypes();
        all.push_back(Bind("AngelScript", angelscript::CreateScriptManager(core::DefaultAllocator())));
        all.push_back(Bind("Luau", CreateLuauScriptManager(core::DefaultAllocator())));
    }

    // Each expression as the result of a function f<i>, in every language;
    // the numbers the calls gave, NaN where one failed. With a scene each
    // function takes three fresh root entities a, b and c of it. A source
    // with a "return" runs its statements first.
    std::vector<std::vector<double>> Evaluate(std::vector<std::string> const& expressions,
                                              scene::Scene* scene = nullptr)
    {
        std::vector<std::vector<double>> results;
        for (std::unique_ptr<Language>& language : all)
        {
            bool const luau = language->name == "Luau";
            // All cases go into one script per language, so a single one that does not compile
            // fails the load for the others as well.
            std::string source;
            for (usize i = 0; i < expressions.size(); ++i)
            {
                std::string const body = Spelled(expressions[i], luau);
                // Only a body without a return gets one put in front. "Math::Sin(0.5f)" as case 0
                // becomes "float f0() { return Math::Sin(0.5f); }" in AngelScript and "function
                // f0() return Math.Sin(0.5) end" in Luau. Statement bodies end without a
                // semicolon, since the AngelScript wrapper adds it.
                bool const statements = body.find("return ") != std::string::npos;
                std::string const name = "f" + std::to_string(i);
                if (luau)
                    source += "function " + name + (scene != nullptr ? "(a, b, c) " : "() ") +
                              (statements ? body : "return " + body) + " end\n";
                else
                    source += "float " + name + (scene != nullptr ? "(Entity a, Entity b, Entity c) { " : "() { ") +
                              (statements ? body : "return " + body) + "; }\n";
            }
            // EXPECT and not ASSERT: gtest's fatal macros return without a value, so they cannot
            // be used in a function that returns one. After a failed load the loop below still
            // runs, and the result lists keep their length.
            core::ErrorCode const loaded = language->context->Load(View(source), View("math"), {});
            EXPECT_EQ(loaded, core::ErrorCode::Ok)
                << language->name << ": "
                << (language->errors.errors.empty() ? std::string() : language->errors.errors.back().text);
            std::vector<double> numbers;
            for (usize i = 0; i < expressions.size(); ++i)
            {
                // Each call gets entities of its own, so a case sees no parent, position or
                // component left by an earlier one. They stay in the scene and their names repeat,
                // so cases should use the arguments and not a look-up by name.
                std::vector<core::Variant> args;
                if (scene != nullptr)
                    for (char8_t const* entity : {u8"a", u8"b", u8"c"})
                        args.push_back(core::Variant::From(Entity(scene, scene->CreateEntity(entity))));
                core::Result<core::Variant, core::ErrorCode> const result = language->context->Call(
                    View("f" + std::to_string(i)), core::Span<core::Variant>(args.data(), args.size()));
                // Stays false when the call failed, because Of is then not run; a failed call and
                // a result that is no number end on the same path.
                bool isNumber = false;
                double const number = result.HasValue() ? ScriptNumbers::Of(result.Value(), isNumber) : NAN;
                // A failure still takes its place in the list, so numbers[i] belongs to
                // expressions[i]. NaN also fails the EXPECT_NEAR it is later compared in.
                numbers.push_back(isNumber ? number : NAN);
                if (!isNumber)
                    ADD_FAILURE() << language->name << " f" << i << ": "
                                  << (language->errors.errors.empty() ? std::string("no number")
                                                                      : language->errors.errors.back().text);
            }
            results.push_back(std::move(numbers));
        }
        return results;
    }

    std::vector<std::unique_ptr<Language>> all;
};

struct Case
{
    // Written in the neutral spelling that Spelled turns into each language.
    std::string expression;
    double expected;
};

void ExpectCases(std::vector<Case> const& cases, double tolerance, scene::Scene* scene = nullptr)
{
    // Built anew on each call, so types registered by the calling test are bound as well.
    Languages languages;
    std::vector<std::string> expressions;
    for (Case const& test : cases)
        expressions.push_back(test.expression);
    // Indexed by language, then by case. The last loop scales its margin with the expected value:
    // near 0 it is 1e-6, for 1024 about 1e-3, as float steps grow with the size of the number.
    std::vector<std::vector<double>> const results = languages.Evaluate(expressions, scene);
    for (usize l = 0; l < results.size(); ++l)
        for (usize i = 0; i < cases.size(); ++i)
            EXPECT_NEAR(results[l][i], cases[i].expected, tolerance)
                << languages.all[l]->name << ": " << cases[i].expression;
    // Both languages reach the same native code: the same numbers, not just close ones.
    for (usize i = 0; i < cases.size(); ++i)
        EXPECT_NEAR(results[0][i], results[1][i], 1e-6 * (1 + std::fabs(cases[i].expected))) << cases[i].expression;
}

// glm's angleAxis expects a unit axis, hence the normalise; the scripts pass (1, 2, 3) as it is
// and leave that to FromAxisAngle.
glm::dquat AxisAngle(glm::dvec3 axis, double radians)
{
    return glm::angleAxis(radians, glm::normalize(axis));
}

TEST(ScriptMathReference, QuaternionsFollowGlm)
{
    glm::dquat const q = AxisAngle({1, 2, 3}, 0.7);
    glm::dquat const r = AxisAngle({0, 1, 0}, -1.2);
    glm::dvec3 const turned = q * glm::dvec3(1, -2, 0.5);
    // The right factor turns first, and the script's operator and Mul have to agree with that; r *
    // q would give other numbers.
    glm::dquat const product = q * r;
    // glm's constructor takes w first, the script's takes it last: dquat(2, 0.5, -1, 3) and
    // Quaternion(0.5f, -1, 3, 2) are the same value. Its squared length is 14.25, so the inverse
    // has w = 2 / 14.25, about 0.14, and a plain conjugate would fail.
    glm::dquat const inverse = glm::inverse(glm::dquat(2, 0.5, -1, 3));
    glm::dquat const halfway = glm::slerp(q, r, 0.3);
    // Read from right to left: roll about Z, then pitch about X, then yaw about Y.
    glm::dquat const ypr = AxisAngle({0, 1, 0}, 0.3) * AxisAngle({1, 0, 0}, -0.5) * AxisAngle({0, 0, 1}, 0.7);
    // Literals stand where the answer needs no glm. Normalising (0, 0, 0, 0) gives the identity,
    // so w is 1; (1, 1, 1, 1) has length 2, so x is 0.5. The last case clears w and x through
    // property writes, which leaves (0, -1, 3, 0) of length sqrt(10).
    std::vector<Case> cases = {
        {"Quaternion::FromAxisAngle(Float3(1, 2, 3), 0.7f).x", q.x},
        {"Quaternion::FromAxisAngle(Float3(1, 2, 3), 0.7f).w", q.w},
        {"Quaternion::RotateVector(Quaternion::FromAxisAngle(Float3(1, 2, 3), 0.7f), Float3(1, -2, 0.5f)).x", turned.x},
        {"Quaternion::RotateVector(Quaternion::FromAxisAngle(Float3(1, 2, 3), 0.7f), Float3(1, -2, 0.5f)).y", turned.y},
        {"Quaternion::RotateVector(Quaternion::FromAxisAngle(Float3(1, 2, 3), 0.7f), Float3(1, -2, 0.5f)).z", turned.z},
        {"(Quaternion::FromAxisAngle(Float3(1, 2, 3), 0.7f) * Quaternion::FromAxisAngle(Float3(0, 1, 0), -1.2f)).x",
         product.x},
        {"(Quaternion::FromAxisAngle(Float3(1, 2, 3), 0.7f) * Quaternion::FromAxisAngle(Float3(0, 1, 0), -1.2f)).w",
         product.w},
        {"Quaternion::Mul(Quaternion::FromAxisAngle(Float3(1, 2, 3), 0.7f), Quaternion::FromAxisAngle(Float3(0, 1, 0), "
         "-1.2f)).y",
         product.y},
        {"Quaternion::Inverse(Quaternion(0.5f, -1, 3, 2)).x", inverse.x},
        {"Quaternion::Inverse(Quaternion(0.5f, -1, 3, 2)).w", inverse.w},
        {"Quaternion::Conjugate(Quaternion(0.5f, -1, 3, 2)).y", 1.0},
        {"Quaternion::Normalized(Quaternion(0, 0, 0, 0)).w", 1.0},
        {"Quaternion::Normalized(Quaternion(1, 1, 1, 1)).x", 0.5},
        {"Quaternion::Slerp(Quaternion::FromAxisAngle(Float3(1, 2, 3), 0.7f), Quaternion::FromAxisAngle(Float3(0, 1, "
         "0), -1.2f), 0.3f).x",
         halfway.x},
        {"Quaternion::Slerp(Quaternion::FromAxisAngle(Float3(1, 2, 3), 0.7f), Quaternion::FromAxisAngle(Float3(0, 1, "
         "0), -1.2f), 0.3f).y",
         halfway.y},
        {"Quaternion::Slerp(Quaternion::FromAxisAngle(Float3(1, 2, 3), 0.7f), Quaternion::FromAxisAngle(Float3(0, 1, "
         "0), -1.2f), 0.3f).w",
         halfway.w},
        {"Quaternion::FromYawPitchRoll(0.3f, -0.5f, 0.7f).x", ypr.x},
        {"Quaternion::FromYawPitchRoll(0.3f, -0.5f, 0.7f).y", ypr.y},
        {"Quaternion::FromYawPitchRoll(0.3f, -0.5f, 0.7f).z", ypr.z},
        {"Quaternion::FromYawPitchRoll(0.3f, -0.5f, 0.7f).w", ypr.w},
        {"Quaternion().w", 1.0},
        {"let Quaternion q = Quaternion::FromAxisAngle(Float3(1, 2, 3), 0.7f); q *= "
         "Quaternion::FromAxisAngle(Float3(0, 1, 0), "
         "-1.2f); return q.z",
         product.z},
        {"let Quaternion q = Quaternion(0.5f, -1, 3, 2); q.w = 0; q.x = 0; return Quaternion::Normalized(q).y",
         -1 / std::sqrt(10.0)},
    };
    ExpectCases(cases, 2e-6);
}

TEST(ScriptMathReference, VectorsAndScalarsFollowGlm)
{
    glm::dvec3 const a(1, -2, 0.5), b(-3, 4, 2);
    // Works out to (-6, -3.5, -2), so swapped operands or a lost minus would show.
    glm::dvec3 const cross = glm::cross(a, b);
    // Vectors multiply and divide per component: y of the quotient is -2 / 4 = -0.5. A zero vector
    // normalises to zero and not to NaN. Clamp(0.5, 1, 0) has its bounds crossed and gives the
    // lower one, 1. Round takes halves away from zero, so -2.5 becomes -3. Atan2(1, -1) is three
    // quarters of pi, which an arctangent of the ratio alone would miss.
    std::vector<Case> cases = {
        {"Float3::Dot(Float3(1, -2, 0.5f), Float3(-3, 4, 2))", glm::dot(a, b)},
        {"Float3::Cross(Float3(1, -2, 0.5f), Float3(-3, 4, 2)).x", cross.x},
        {"Float3::Cross(Float3(1, -2, 0.5f), Float3(-3, 4, 2)).y", cross.y},
        {"Float3::Cross(Float3(1, -2, 0.5f), Float3(-3, 4, 2)).z", cross.z},
        {"Float3::Length(Float3(1, -2, 0.5f))", glm::length(a)},
        {"Float3::LengthSquared(Float3(1, -2, 0.5f))", glm::dot(a, a)},
        {"Float3::Distance(Float3(1, -2, 0.5f), Float3(-3, 4, 2))", glm::distance(a, b)},
        {"Float3::Normalized(Float3(1, -2, 0.5f)).y", glm::normalize(a).y},
        {"Float3::Normalized(Float3(0, 0, 0)).x", 0.0},
        {"Float3::Lerp(Float3(1, -2, 0.5f), Float3(-3, 4, 2), 0.25f).y", glm::mix(a, b, 0.25).y},
        {"Float3::Lerp(Float3(1, -2, 0.5f), Float3(-3, 4, 2), 1.0f).x", -3.0},
        {"(Float3(1, -2, 0.5f) - Float3(-3, 4, 2)).x", 4.0},
        {"(Float3(1, -2, 0.5f) / Float3(-3, 4, 2)).y", -0.5},
        {"(Float3(1, -2, 0.5f) / 4.0f).z", 0.125},
        {"(Float3(1, -2, 0.5f) * 4.0f).z", 2.0},
        {"(-Float3(1, -2, 0.5f)).y", 2.0},
        {"let Float3 v = Float3(1, -2, 0.5f); v -= Float3(-3, 4, 2); return v.y", -6.0},
        {"let Float3 v = Float3(1, -2, 0.5f); v += Float3(-3, 4, 2); return v.z", 2.5},
        {"let Float3 v = Float3(1, -2, 0.5f); v *= 4.0f; return v.y", -8.0},
        {"let Float3 v = Float3(1, -2, 0.5f); v /= Float3(2, 2, 2); return v.x", 0.5},
        {"let Float3 v = Float3(1, -2, 0.5f); v = v * Float3(-3, 4, 2); return v.y", -8.0},
        {"(Float2(1, -2) - Float2(-3, 4)).y", -6.0},
        {"(Float2(1, -2) * Float2(-3, 4)).x", -3.0},
        {"(Float2(1, -2) * 3.0f).y", -6.0},
        {"(Float2(1, -2) / 4.0f).x", 0.25},
        {"(-Float2(1, -2)).y", 2.0},
        {"(Float4(1, -2, 3, -4) - Float4(4, 3, 2, 1)).w", -5.0},
        {"(Float4(1, -2, 3, -4) * 0.5f).z", 1.5},
        {"(-Float4(1, -2, 3, -4)).w", 4.0},
        {"(Color(0.25f, 0.5f, 0.75f, 1) + Color(0.5f, 0.25f, 0, 0)).g", 0.75},
        {"(Color(0.25f, 0.5f, 0.75f, 1) * 0.5f).b", 0.375},
        {"Math::Sin(0.5f)", std::sin(0.5)},
        {"Math::Cos(0.5f)", std::cos(0.5)},
        {"Math::Tan(0.5f)", std::tan(0.5)},
        {"Math::Asin(0.5f)", std::asin(0.5)},
        {"Math::Acos(0.5f)", std::acos(0.5)},
        {"Math::Atan2(1.0f, -1.0f)", std::atan2(1.0, -1.0)},
        {"Math::Atan2(-1.0f, 2.0f)", std::atan2(-1.0, 2.0)},
        {"Math::DegreesToRadians(90.0f)", glm::radians(90.0)},
        {"Math::RadiansToDegrees(1.0f)", glm::degrees(1.0)},
        {"Math::Lerp(2.0f, 6.0f, 0.25f)", 3.0},
        {"Math::Lerp(2.0f, 6.0f, 1.0f)", 6.0},
        {"Math::Clamp(0.5f, 1.0f, 0.0f)", 1.0},
        {"Math::Clamp(3.0f, 1.0f, 2.0f)", 2.0},
        {"Math::Min(3.0f, -1.0f)", -1.0},
        {"Math::Max(3.0f, -1.0f)", 3.0},
        {"Math::Round(-2.5f)", -3.0},
        {"Math::Round(2.5f)", 3.0},
        {"Math::Floor(-1.5f)", -2.0},
        {"Math::Ceil(-1.5f)", -1.0},
        {"Math::Pow(2.0f, 10.0f)", 1024.0},
        {"Math::Log(Math::Exp(1.5f))", 1.5},
        {"Math::Sqrt(2.0f)", std::sqrt(2.0)},
        {"Math::Abs(-2.0f)", 2.0},
    };
    // Looser than for the quaternions, since RadiansToDegrees(1) is about 57.3, where neighbouring
    // floats lie some 4e-6 apart.
    ExpectCases(cases, 1e-5);
}

glm::dvec3 Turned(glm::dquat q, glm::dvec3 v)
{
    return q * v;
}

// Takes degrees like setRotationEuler, while AxisAngle and the scripts' FromAxisAngle take
// radians.
glm::dquat Degrees(glm::dvec3 axis, double degrees)
{
    return AxisAngle(axis, glm::radians(degrees));
}

// A parent at (10, -2, 3), turned 90 degrees about Y and scaled by 2, set up
// by the script itself; the answers are worked out by hand or by glm.
TEST(ScriptMathReference, EntityTransformsFromScriptsFollowTheParents)
{
    // Each function gets untouched entities, so the set-up is script text put in front of a case
    // and not done once in C++.
    std::string const parent = "a->setPosition(10, -2, 3); a->setRotationEuler(0, 90, 0); a->setScale(2, 2, 2); ";
    // Without the second argument b keeps its local values and so moves with a.
    std::string const child = parent + "b->setParent(a); ";
    // With true the world placement is kept and the local values are worked out anew: under a
    // parent scaled by 2 the local scale becomes 0.5.
    std::string const kept = parent + "b->setRotationEuler(0, 0, 45); b->setParent(a, true); ";
    std::string const moved = parent + "c->setParent(a); b->setPosition(16, 2, 1); b->moveBefore(c, true); ";
    std::string const euler = "b->setPosition(1, 2, 3); b->setScale(4, 5, 6); b->setRotationEuler(30, 45, 60); ";
    // The inverse of a's world rotation turns world -Z into a's space, and the halving meets a's
    // scale of 2. The local step of 0.5 is thus 1 in the world: z goes from 3 to 2 while x stays
    // 10.
    std::string const forward = child + "b->setPosition(b->position() + Quaternion::RotateVector(Quaternion::Inverse("
                                        "a->worldRotation()), Float3(0, 0, -1)) / 2.0f); ";
    std::string const edited = child + "let Transform t = b->localTransform(); t.position = Float3(1, 2, 3); "
                                       "t.rotation = Quaternion::FromAxisAngle(Float3(0, 0, 1), 0.5f); "
                                       "t.scale = Float3(3, 3, 3); b->setLocalTransform(t); ";
    glm::dquat const turned = Degrees({0, 1, 0}, 45) * Degrees({1, 0, 0}, 30) * Degrees({0, 0, 1}, 60);
    glm::dvec3 const keptAxis = Turned(Degrees({0, 0, 1}, 45), {1, 0, 0});
    // The local rotation that keeps the world one: the parent's inverse, -90 about Y, times b's
    // own 45 about Z.
    glm::dquat const keptLocal = Degrees({0, 1, 0}, -90) * Degrees({0, 0, 1}, 45);
    // X by 30 takes (0, 1, 0) to (0, 0.866, 0.5), and the parent's 90 about Y takes that to (0.5,
    // 0.866, 0).
    glm::dvec3 const underParent = Turned(Degrees({0, 1, 0}, 90) * Degrees({1, 0, 0}, 30), {0, 1, 0});
    std::string const underParentAxis = "Quaternion::RotateVector(b->worldRotation(), Float3(0, 1, 0))";
    // Many rotations are compared through a turned vector, because q and -q are the same rotation
    // with opposite components. In the mirrored cases the scale (-2, 3, 4) is split into a half
    // turn about Y and (2, 3, -4): x gives -1 * 2 = -2 and z gives -1 * -4 = 4, the same matrix as
    // before. The distance of 10 is the local length 5 of (3, 0, 4) times the parent's 2.
    std::vector<Case> cases = {
        // A local position carried out through the parent: (10, -2, 3) + Ry(90)(2, 4, 6).
        {child + "b->setPosition(1, 2, 3); return b->worldPosition().x", 16},
        {child + "b->setPosition(1, 2, 3); return b->worldPosition().y", 2},
        {child + "b->setPosition(1, 2, 3); return b->worldPosition().z", 1},
        // A world position kept while the entity moves under the parent reads back as the local one.
        {parent + "b->setPosition(16, 2, 1); b->setParent(a, true); return b->position().x", 1},
        {parent + "b->setPosition(16, 2, 1); b->setParent(a, true); return b->position().y", 2},
        {parent + "b->setPosition(16, 2, 1); b->setParent(a, true); return b->position().z", 3},
        // Rotation and scale kept likewise.
        {kept + "return Quaternion::RotateVector(b->worldRotation(), Float3(1, 0, 0)).x", keptAxis.x},
        {kept + "return Quaternion::RotateVector(b->worldRotation(), Float3(1, 0, 0)).y", keptAxis.y},
        {kept + "return b->scale().x", 0.5},
        {kept + "return Quaternion::RotateVector(b->rotation(), Float3(0, 1, 1)).x", Turned(keptLocal, {0, 1, 1}).x},
        {kept + "return b->worldScale().y", 1},
        // moveBefore with the world kept: b goes under a beside c.
        {moved + "return b->position().y", 2},
        {moved + "return b->worldPosition().x", 16},
        // Euler angles in degrees, Z first, then X, then Y; position and scale stay.
        {euler + "return b->rotation().x", turned.x},
        {euler + "return b->rotation().y", turned.y},
        {euler + "return b->rotation().z", turned.z},
        {euler + "return b->rotation().w", turned.w},
        {euler + "return b->position().z", 3},
        {euler + "return b->scale().y", 5},
        // World rotation composes the parent's with the child's.
        {child + "b->setRotationEuler(30, 0, 0); return " + underParentAxis + ".x", underParent.x},
        {child + "b->setRotationEuler(30, 0, 0); return " + underParentAxis + ".y", underParent.y},
        {child + "b->setRotationEuler(30, 0, 0); return " + underParentAxis + ".z", underParent.z},
        // A mirrored parent shows as a negative Z scale and a rotation that absorbs it.
        {"a->setScale(-2, 3, 4); b->setParent(a); return b->worldScale().x", 2},
        {"a->setScale(-2, 3, 4); b->setParent(a); return b->worldScale().z", -4},
        {"a->setScale(-2, 3, 4); b->setParent(a); "
         "return Quaternion::RotateVector(b->worldRotation(), Float3(1, 0, 0)).x",
         -1},
        // A step forward (-Z) in local space, and half a unit along world -Z.
        {"b->setRotationEuler(0, 90, 0); b->setPosition(b->position() + Quaternion::RotateVector(b->rotation(), "
         "Float3(0, 0, -1)) * 2.0f); return b->position().x",
         -2},
        {forward + "return b->worldPosition().z", 2},
        {forward + "return b->worldPosition().x", 10},
        // A transform value changed by the script and set back.
        {edited + "return b->worldPosition().z", 1},
        {edited + "return b->worldScale().y", 6},
        // Distances and angles between entities.
        {child + "b->setPosition(3, 0, 4); return Float3::Distance(a->worldPosition(), b->worldPosition())", 10},
        {"b->setPosition(1, 1, 0); return Math::RadiansToDegrees(Math::Acos(Float3::Dot(Float3::Normalized("
         "b->position()), Float3(1, 0, 0))))",
         45},
    };
    // The local matrix, row-vector form: glm's column-vector matrix read by rows.
    glm::dmat4 const matrix = glm::translate(glm::dmat4(1), glm::dvec3(1, 2, 3)) *
                              glm::mat4_cast(Degrees({0, 1, 0}, 20) * Degrees({1, 0, 0}, 10) * Degrees({0, 0, 1}, 30)) *
                              glm::scale(glm::dmat4(1), glm::dvec3(2, 3, 4));
    // Element e lies in row e / 4, column e % 4 of the script's matrix. glm's first index is the
    // column, and the transpose swaps the two, so the same pair indexes glm directly. Element 13
    // is [3][1], the y of the translation, 2, and is read as [14] in Luau.
    for (int element : {0, 1, 2, 4, 6, 9, 10, 13, 15})
        cases.push_back({"b->setPosition(1, 2, 3); b->setScale(2, 3, 4); b->setRotationEuler(10, 20, 30); "
                         "return b->localTransform()->ToMatrix()[#" +
                             std::to_string(element) + "]",
                         matrix[element / 4][element % 4]});
    scene::Scene world(core::DefaultAllocator(), u8"world");
    ExpectCases(cases, 2e-5, &world);
}

// A component with a vector, a rotation and a transform.
struct Mover
{
    core::Float3 velocity;
    core::Quaternion spin;
    core::Transform pose;
};

// Adds nothing of its own; it is the concrete type a test hands to AddSystem so that a scene can
// hold Mover components.
class MoverManager final : public scene::ComponentManager<Mover>
{
};

// May be called again: the initialiser of a function-local static runs once per process, so the
// type is registered a single time.
void RegisterMover()
{
    static bool const once = []
    {
        static core::TypeData mover = []
        {
            core::TypeBuilder<Mover> builder("Mover", "rtti::scripttest");
            // As every component: scripts hold it by reference.
            builder.byReference = true;
            // Has to come before Build, which turns what the builder has gathered into the record.
            AddComponentAccess(builder);
            return builder.Property<&Mover::velocity>("velocity")
                .Property<&Mover::spin>("spin")
                .Property<&Mover::pose>("pose")
                .Build();
        }();
        // The record is filled before TypeOf<Mover>() is handed to the registry, so that what gets
        // registered is complete.
        core::FillInternedRecord<Mover>(mover.info);
        core::GlobalTypeRegistry().Register(core::TypeOf<Mover>());
        return true;
    }();
    (void)once;
}

// Math values written into a component's properties reach the component and
// read back from a fresh look-up.
TEST(ScriptMathReference, ComponentMathPropertiesTakeScriptValues)
{
    testing::RegisterFacadeTestTypes();
    // Must come before ExpectCases, whose Languages binds the types known at that time.
    RegisterMover();
    scene::Scene world(core::DefaultAllocator(), u8"world");
    world.AddSystem<MoverManager>();
    // Properties are written with a plain dot, since "->" would become Luau's method colon. A
    // write through addTo(b) or m lands in the component itself, and of(b) finds it again. pose is
    // read into t, changed and written back. The spin case turns (1, 0, 0) by one radian about Y,
    // which gives z = -sin(1), about -0.84.
    std::vector<Case> cases = {
        {"Mover::addTo(b).velocity = Float3(1, 2, 3); return Mover::of(b).velocity.y", 2},
        {"Mover::addTo(b).spin = Quaternion::FromAxisAngle(Float3(0, 1, 0), 1.0f); "
         "return Quaternion::RotateVector(Mover::of(b).spin, Float3(1, 0, 0)).z",
         -std::sin(1.0)},
        {"let Mover@ m = Mover::addTo(b); let Transform t = m.pose; t.position = Float3(4, 5, 6); m.pose = t; return "
         "Mover::of(b).pose.position.z",
         6},
        {"let Mover@ m = Mover::addTo(b); m.velocity = Float3(1, 2, 3); return m.velocity.y", 2},
        {"let Mover@ m = Mover::addTo(b); let Float3 v = Float3(1, 2, 3); m.velocity = v; return m.velocity.y", 2},
    };
    ExpectCases(cases, 1e-5, &world);
}

// Inputs at the edges: half turns, which take the other branches of the
// decomposition, a mirrored and non-uniformly scaled parent, degenerate
// vectors and quaternions, and interpolation outside [0, 1].
TEST(ScriptMathReference, EdgesHoldInBothLanguages)
{
    std::vector<Case> cases;
    auto add = [&](std::string source, double value) { cases.push_back({std::move(source), value}); };
    // Half turns and near half turns about several axes, read back through the world matrix.
    struct Turn
    {
        double x, y, z;
    };
    // Besides half turns the list has angles past a full turn: 450 acts as 90 and 720 as 0.
    for (Turn const turn : {Turn{180, 0, 0}, Turn{0, 180, 0}, Turn{0, 0, 180}, Turn{170, 40, -100}, Turn{90, 180, 0},
                            Turn{-179, 0, 179}, Turn{450, -90, 720}})
    {
        glm::dquat const q = Degrees({0, 1, 0}, turn.y) * Degrees({1, 0, 0}, turn.x) * Degrees({0, 0, 1}, turn.z);
        // b keeps its local defaults under a, so its world rotation equals the one set on a. The
        // script takes the angles as X, Y, Z although Z turns first, as in q.
        std::string const set = "b->setParent(a); a->setRotationEuler(" + std::to_string(turn.x) + ", " +
                                std::to_string(turn.y) + ", " + std::to_string(turn.z) + "); ";
        for (int axis = 0; axis < 3; ++axis)
        {
            // Three different components make a swapped axis or a wrong sign visible, and a turned
            // vector is the same whether q or -q comes back.
            glm::dvec3 const v = Turned(q, {1, 2, 3});
            add(set + "return Quaternion::RotateVector(b->worldRotation(), Float3(1, 2, 3))." + "xyz"[axis], v[axis]);
        }
    }
    // A mirrored, turned parent: rotation times scale rebuilds each row of the world matrix.
    glm::dmat4 const mirrored =
        glm::mat4_cast(Degrees({0, 1, 0}, 30) * Degrees({1, 0, 0}, 20) * Degrees({0, 0, 1}, 40)) *
        glm::scale(glm::dmat4(1), glm::dvec3(2, -3, 4));
    std::string const mirror = "b->setParent(a); a->setScale(2, -3, 4); a->setRotationEuler(20, 30, 40); ";
    // Each is one axis stretched by the reported scale; rotating it gives that row of the world
    // matrix. The check holds however the minus sign is shared between rotation and scale, so the
    // -3 on Y need not be reported on Y.
    char const* const kUnits[] = {"Float3(b->worldScale().x, 0, 0)", "Float3(0, b->worldScale().y, 0)",
                                  "Float3(0, 0, b->worldScale().z)"};
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            add(mirror + "return Quaternion::RotateVector(b->worldRotation(), " + kUnits[row] + ")." + "xyz"[column],
                mirrored[row][column]);
    // A world placement kept under a parent scaled (2, 4, 8).
    std::string const scaled = "a->setScale(2, 4, 8); b->setPosition(2, 4, 8); b->setParent(a, true); ";
    // World position (2, 4, 8) divided by the parent's scale gives (1, 1, 1). The local scale
    // becomes (0.5, 0.25, 0.125), which the parent multiplies back to 1.
    add(scaled + "return b->position().x", 1);
    add(scaled + "return b->position().z", 1);
    add(scaled + "return b->scale().y", 0.25);
    add(scaled + "return b->scale().z", 0.125);
    add(scaled + "return b->worldScale().z", 1);
    // Back to a root with and without the world kept.
    add("b->setParent(a); a->setPosition(5, 0, 0); a->setScale(2, 2, 2); b->setPosition(1, 0, 0); "
        "b->setParent(Entity(), true); return b->position().x",
        7);
    // Entity() as parent makes b a root. With the world kept, the local values take over the
    // former world ones: x is 5 + 2 * 1 = 7 and the scale is 2.
    add("b->setParent(a); a->setPosition(5, 0, 0); a->setScale(2, 2, 2); b->setPosition(1, 0, 0); "
        "b->setParent(Entity(), true); return b->scale().x",
        2);
    // Without the flag the local position stays as it was, so b ends at 1 and not at 5 + 1 = 6.
    add("b->setParent(a); a->setPosition(5, 0, 0); b->setPosition(1, 0, 0); b->setParent(Entity()); "
        "return b->worldPosition().x",
        1);
    // A gone entity and the null one answer the defaults.
    add("b->setPosition(1, 2, 3); b->setScale(2, 2, 2); b->destroy(); return b->worldScale().y", 1);
    add("b->setPosition(1, 2, 3); b->destroy(); return b->worldPosition().y + b->position().z", 0);
    // Two identity rotations, each with w = 1, add up to 2.
    add("b->setRotationEuler(10, 20, 30); b->destroy(); return b->rotation().w + b->worldRotation().w", 2);
    // The setScale after destroy must have no effect; the matrix is the identity, whose first
    // element is 1.
    add("b->setScale(3, 3, 3); b->destroy(); b->setScale(4, 4, 4); return b->localTransform()->ToMatrix()[#0]", 1);
    add("return Entity()->worldScale().z + Entity()->scale().x", 2);
    // Degenerate values.
    add("return Float3::Normalized(Float3(1e-7f, 0, 0)).x", 0);
    // The limit below which a vector counts as zero lies between the two lengths tried: 1e-7 gives
    // 0, while 3e-6 is still stretched to 1.
    add("return Float3::Normalized(Float3(0, 3e-6f, 0)).y", 1);
    add("return Quaternion::Inverse(Quaternion(0, 0, 0, 0)).w", 1);
    // A zero axis leaves x at 0 but w at cos(0.5), about 0.88, so the result is not the identity.
    add("return Quaternion::FromAxisAngle(Float3(0, 0, 0), 1.0f).w", std::cos(0.5));
    add("return Quaternion::FromAxisAngle(Float3(0, 0, 0), 1.0f).x", 0);
    add("return Float3::Distance(Float3(1, 2, 3), Float3(1, 2, 3))", 0);
    // Slerp at the ends, beyond them, and between a rotation and its negation.
    glm::dquat const from = AxisAngle({1, 0, 0}, 0.4);
    glm::dquat const to = AxisAngle({0, 0, 1}, 1.4);
    std::string const pair = "Quaternion::FromAxisAngle(Float3(1, 0, 0), 0.4f), Quaternion::FromAxisAngle(Float3(0, 0, "
                             "1), 1.4f), ";
    for (double t : {0.0, 1.0, 0.5, 1.5, -0.5})
    {
        // glm's slerp takes the arc as given; these two are on the shorter one.
        double const theta = std::acos(glm::dot(from, to));
        // Written out so that it also holds for t outside [0, 1], where the turn goes on past its
        // ends. At t = 0 it gives from, at t = 1 it gives to. It divides by sin(theta), so the
        // ends must differ; here the dot is about 0.75 and theta about 0.72.
        glm::dquat const expect = (std::sin((1 - t) * theta) * from + std::sin(t * theta) * to) / std::sin(theta);
        // y is left out: both ends have y = 0, so the expected result has too.
        add("return Quaternion::Slerp(" + pair + std::to_string(t) + "f).x", expect.x);
        add("return Quaternion::Slerp(" + pair + std::to_string(t) + "f).z", expect.z);
        add("return Quaternion::Slerp(" + pair + std::to_string(t) + "f).w", expect.w);
    }
    // The two have opposite signs throughout and are the same rotation. Slerp has to flip one,
    // after which nothing is left to interpolate and y stays 0.6.
    add("return Quaternion::Slerp(Quaternion(0, 0.6f, 0, 0.8f), Quaternion(0, -0.6f, 0, -0.8f), 0.7f).y", 0.6);
    // Here the dot is 0.6 * -0.8 + 0.8 * 0.6 = 0, the border between flipping and not. Without a
    // flip w is (0.8 + 0.6) * 0.7071, about 0.99; with one it would be about 0.14.
    add("return Quaternion::Slerp(Quaternion(0, 0.6f, 0, 0.8f), Quaternion(0, -0.8f, 0, 0.6f), 0.5f).w",
        glm::slerp(glm::dquat(0.8, 0, 0.6, 0), glm::dquat(0.6, 0, -0.8, 0), 0.5).w);
    scene::Scene world(core::DefaultAllocator(), u8"world");
    ExpectCases(cases, 2e-5, &world);
}

} // namespace
} // namespace foundation::script
