/*
 * Gives the title, message and symbol that describe a missing requirement. Each method switches on
 * kind(), which is the index of the variant's held alternative, so the Case enumerators must stay
 * in the same order as the variant's types. Within a case the matching as<T>() is therefore
 * non-null and is dereferenced without a check.
 */
#include "CorvelProjectNeed.h"

namespace {

// How many dependency names the message spells out before it shortens the list.
constexpr qsizetype kNamedDependencies = 4;

}  // namespace

QString CorvelProjectNeed::title() const
{
    switch (kind()) {
    case Case::helper:
        return QStringLiteral("Corvel Helper is required");
    case Case::dependencies:
        return QStringLiteral("Project dependencies are missing");
    case Case::tool:
        return as<Tool>()->displayName + QStringLiteral(" is required");
    case Case::environment:
        return QStringLiteral("The project environment is not ready");
    }
    return {};
}

QString CorvelProjectNeed::message() const
{
    switch (kind()) {
    case Case::helper:
        return QStringLiteral("Set up the optional Corvel Helper before using ") + as<Helper>()->feature +
               QStringLiteral(".");
    case Case::dependencies: {
        const QStringList& names = as<Dependencies>()->names;
        if (names.isEmpty()) {
            return QStringLiteral("Install the dependencies declared by this project before continuing.");
        }
        // Five names a to e read "a, b, c, d, and more"; with exactly four, all are listed and
        // nothing is added. mid() copes with shorter lists.
        QString listed = names.mid(0, kNamedDependencies).join(QStringLiteral(", "));
        if (names.size() > kNamedDependencies) {
            listed += QStringLiteral(", and more");
        }
        return QStringLiteral("Install the project dependencies: ") + listed + QStringLiteral(".");
    }
    case Case::tool:
        return QStringLiteral("Install ") + as<Tool>()->displayName +
               QStringLiteral(" in the active project environment before continuing.");
    case Case::environment:
        return QStringLiteral("Create the project .venv, or choose a different Python interpreter in Project Settings.");
    }
    // Reached only by a value outside the enumerators; each case above returns.
    return {};
}

QString CorvelProjectNeed::systemImage() const
{
    switch (kind()) {
    case Case::helper:
        return QStringLiteral("wand.and.stars");
    case Case::dependencies:
        return QStringLiteral("shippingbox");
    case Case::tool:
        return QStringLiteral("wrench.and.screwdriver");
    case Case::environment:
        return QStringLiteral("folder.badge.gearshape");
    }
    return {};
}
