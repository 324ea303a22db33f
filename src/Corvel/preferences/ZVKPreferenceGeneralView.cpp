/*
 * Builds the General page: a launch at login switch, a button that opens the guide and a note on
 * project settings. The switch and CorvelLaunchAtLogin follow each other in both directions, while
 * the guide is reached through a function installed elsewhere.
 */
#include "ZVKPreferenceGeneralView.h"

#include "CorvelLaunchAtLogin.h"
#include "CorvelPreferenceForm.h"
#include "CorvelPreferenceSeams.h"
#include "CorvelSymbols.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

ZVKPreferenceGeneralView::ZVKPreferenceGeneralView(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ZVKPreferenceGeneralView"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* form = new CorvelPreferenceForm(this);
    layout->addWidget(form);

    QVBoxLayout* startup = form->addSection(tr("Startup"), QStringLiteral("startup"));
    m_launchAtLogin = new QCheckBox(tr("Launch at login", "Toggle label for launching the app at login"), form->content());
    m_launchAtLogin->setIcon(CorvelSymbols::icon(QStringLiteral("laptopcomputer"), 13, CorvelPreferenceColours::primary(),
                                                 CorvelPreferenceColours::secondary()));
    // Mirrors the check box, which puts the box itself at the right edge with its label to the
    // left.
    m_launchAtLogin->setLayoutDirection(Qt::RightToLeft);
    // Set before toggled is connected, so showing the current state doesn't write it back.
    m_launchAtLogin->setChecked(CorvelLaunchAtLogin::shared().isEnabled());
    startup->addWidget(m_launchAtLogin);
    connect(m_launchAtLogin, &QCheckBox::toggled, this, [](bool on) { CorvelLaunchAtLogin::shared().setEnabled(on); });
    connect(&CorvelLaunchAtLogin::shared(), &CorvelLaunchAtLogin::enabledChanged, m_launchAtLogin, [this](bool on) {
        // Without the blocker, setChecked() would emit toggled and call setEnabled() again in
        // answer to a change that CorvelLaunchAtLogin has just announced.
        const QSignalBlocker quiet(m_launchAtLogin);
        m_launchAtLogin->setChecked(on);
    });

    QVBoxLayout* learning = form->addSection(tr("Learning"), QStringLiteral("learning"));
    m_openGuide = new QPushButton(tr("Open", "Button title to open a resource"), form->content());
    learning->addLayout(CorvelPreferenceForm::row(
        new CorvelSymbolLabel(QStringLiteral("book"), tr("Learn", "Button label that opens the learn resources"), 13,
                              CorvelPreferenceColours::primary()),
        m_openGuide));
    connect(m_openGuide, &QPushButton::clicked, this, [] {
        // Looked up at each click, so a function installed after this page was built is still
        // found. With none installed the click does nothing.
        if (const auto& show = CorvelPreferenceSeams::installed().showGuideWindow)
            show();
    });

    QVBoxLayout* scope = form->addSection(tr("Settings Scope"), QStringLiteral("settingsScope"));
    auto* note = new CorvelSymbolLabel(QStringLiteral("folder.badge.gearshape"),
                                       tr("Interpreter, analyzer, dependencies, and run configuration stay with each "
                                          "project. Open Project Settings from the workspace to change them."),
                                       11, CorvelPreferenceColours::secondary());
    scope->addWidget(note);
}

#include "moc_ZVKPreferenceGeneralView.cpp"
