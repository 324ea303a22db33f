#pragma once

#include <QWidget>

#include <functional>

// What an editor area without a file shows: a greeting and the two ways to
// start work. It keeps no state; the editor area hands it both actions.
class CorvelWelcomeView : public QWidget {
    Q_OBJECT
public:
    CorvelWelcomeView(std::function<void()> createFile, std::function<void()> selectFolder, QWidget* parent = nullptr);

    // The bundle's image named "logo", when there is one.
    static QString logoPath();

private:
    std::function<void()> m_createFile;
    std::function<void()> m_selectFolder;
};
