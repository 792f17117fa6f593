#pragma once

#include <QLabel>
#include <QString>
#include <QWidget>

class QLayout;
class QPushButton;
class QVBoxLayout;

// A label that reports a left-button press, used as a clickable colour swatch.
class ClickableColorLabel : public QLabel {
    Q_OBJECT
public:
    explicit ClickableColorLabel(QWidget* parent = nullptr);

Q_SIGNALS:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
};

// Preview of the pen a train type's trains are drawn with in the train diagram.
class LineSampleWidget : public QWidget {
    Q_OBJECT
public:
    explicit LineSampleWidget(QWidget* parent = nullptr);

    void set_line_properties(const QString& color_hex, const QString& weight, const QString& style);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_color = QStringLiteral("#333333");
    QString m_weight = QStringLiteral("normal");
    QString m_style = QStringLiteral("solid");
};

// A collapsible section: a full-width header button above a content widget
// that is shown only while the section is open. Closed at first.
class AccordionWidget : public QWidget {
    Q_OBJECT
public:
    explicit AccordionWidget(const QString& title = QString(), QWidget* parent = nullptr);

    void set_title(const QString& title);
    QString title() const;

    // Replaces the content; the old content widget is deleted once control
    // returns to the event loop. The new one takes the current open state.
    void set_content_widget(QWidget* widget);
    // Installs `layout` on the current content widget, replacing its layout.
    void set_content_layout(QLayout* layout);
    QWidget* content_widget() const { return m_content; }

    void toggle();
    // Emits toggled(expanded) also when the state does not change.
    void set_expanded(bool expanded);
    bool is_expanded() const { return m_expanded; }

Q_SIGNALS:
    void toggled(bool expanded);

private:
    void update_arrow();

    QVBoxLayout* m_layout = nullptr;
    QPushButton* m_header = nullptr;
    QWidget* m_content = nullptr;
    bool m_expanded = false;
};
