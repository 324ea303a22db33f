/*
 * Maps each tool window to its stored name, title and symbol name, and reads one back from JSON.
 * As with the results surfaces, the enum value indexes three parallel tables whose order must
 * match the header. Decoding goes through the same raw-value lookup as fromRawValue, so both
 * accept the same names.
 */
#include "CorvelToolWindowID.h"

#include "CorvelNamedCases.h"
#include "KoJsonable.h"

namespace {

constexpr std::size_t kCount = 19;

// These names are what gets stored, so changing one makes values saved under the old name fail to
// decode. Titles can change freely: "database" is shown as "Project Environment".
constexpr std::array<const char*, kCount> kRawValues = {
    "project", "commit", "versionControl", "learn", "examples", "bookmarks", "search", "assistant", "run",
    "pythonConsole", "debug", "problems", "terminal", "git", "services", "packages", "database", "preview",
    "structure"};

constexpr std::array<const char*, kCount> kTitles = {
    "Project", "Commit", "Version Control", "Learn", "Examples", "Bookmarks", "Search Workspace", "AI Assistant",
    "Run", "Python Console", "Debug", "Diagnostics", "Terminal", "Git", "Services", "Packages",
    "Project Environment", "Preview", "Code Structure"};

// Symbols are not unique, as commit and git share one, so they cannot identify a tool window.
constexpr std::array<const char*, kCount> kSymbols = {
    "folder", "arrow.triangle.branch", "clock.arrow.2.circlepath", "graduationcap", "curlybraces.square",
    "bookmark", "magnifyingglass", "wand.and.stars", "bolt.fill", "greaterthan.square", "ant.circle",
    "wave.3.right.circle", "terminal.fill", "arrow.triangle.branch", "switch.2", "shippingbox.fill",
    "server.rack", "rectangle.on.rectangle", "list.bullet.indent"};

}  // namespace

std::optional<CorvelToolWindowID> CorvelToolWindowID::fromRawValue(const QString& raw)
{
    return CorvelNamedCases::caseFromRawValue<CorvelToolWindowID>(kRawValues, raw);
}

QList<CorvelToolWindowID> CorvelToolWindowID::allCases()
{
    return CorvelNamedCases::allCases<CorvelToolWindowID>(kRawValues);
}

QString CorvelToolWindowID::rawValue() const
{
    return CorvelNamedCases::rawValue(kRawValues, m_value);
}

QString CorvelToolWindowID::title() const
{
    return QString::fromUtf8(kTitles[static_cast<std::size_t>(m_value)]);
}

QString CorvelToolWindowID::systemImage() const
{
    return QString::fromUtf8(kSymbols[static_cast<std::size_t>(m_value)]);
}

tl::expected<CorvelToolWindowID, CorvelError> CorvelToolWindowID::decodeJson(const QJsonValue& json)
{
    // The type is checked first, so a number such as 3 never reaches the lookup and ends in the
    // same error as an unknown name.
    const auto id = json.isString() ? fromRawValue(json.toString()) : std::nullopt;
    if (!id) {
        return tl::unexpected(KoJson::decodingError());
    }
    return *id;
}
