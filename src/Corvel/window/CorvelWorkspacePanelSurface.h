#pragma once

#include <QWidget>

#include <memory>

#include "CorvelInk.h"

class QVBoxLayout;

// The card every large surface of a project window sits on: the palette's
// panel colour in a rectangle with 9-point rounded corners and a 1-point
// white hairline (0.085) inside its edge. Content reaching the edge is cut
// off at the corners: a frame drawn above the content paints the canvas
// outside the rounded rectangle, and the hairline.
class CorvelWorkspacePanelSurface : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal cornerRadius = 9;

    explicit CorvelWorkspacePanelSurface(const CorvelInk& ink, QWidget* parent = nullptr);
    ~CorvelWorkspacePanelSurface() override;

    // Puts `content` on the surface (the previous content is deleted); none
    // leaves the surface empty.
    void setContent(QWidget* content);
    QWidget* content() const { return m_content; }
    void setInk(const CorvelInk& ink);
    const CorvelInk& ink() const { return m_ink; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void childEvent(QChildEvent* event) override;

private:
    class Frame;
    class Corners;
    CorvelInk m_ink;
    QVBoxLayout* m_layout = nullptr;
    QWidget* m_content = nullptr;
    Frame* m_frame = nullptr;
    std::unique_ptr<Corners> m_fillCorners;
};
