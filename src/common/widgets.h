#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QColor>
#include <QLabel>
#include <QString>
#include <QWidget>

class AppSettings;
class QFrame;
class QHBoxLayout;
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

// Colour choice: a swatch and a button showing the colour text, both opening
// the colour dialog, above a row of the recent colours that every chooser
// shares through the settings. colorChanged is emitted only for the user's
// choices, as "#rrggbb" in lower case.
class ColorPickerWidget : public QWidget {
    Q_OBJECT
public:
    // Asks the user for a colour starting from `initial`; none when cancelled.
    using ColorDialogHook = std::function<std::optional<QColor>(const QColor& initial, QWidget* parent)>;
    // Replaces the colour dialog (an empty hook restores the toolkit's) and
    // returns the previous hook. Tests install one so that nothing waits for a person.
    static ColorDialogHook set_color_dialog_hook(ColorDialogHook hook);

    explicit ColorPickerWidget(const QString& default_color = QStringLiteral("#333333"), QWidget* parent = nullptr);
    ~ColorPickerWidget() override;

    // Shows the colour and makes it current, without signal and without
    // touching the recent colours.
    void set_color(const QString& color_hex);
    QString get_color() const { return m_color; }
    // Enables or disables the swatch, the button and the recent colours with the
    // widget. They follow every change of the widget's enabled state, also one
    // made through QWidget or through a parent.
    void setEnabled(bool enabled);
    // Rebuilds the row of recent colours from the settings.
    void refresh_history();

Q_SIGNALS:
    void colorChanged(const QString& color_hex);

protected:
    void changeEvent(QEvent* event) override;

private:
    void sync_children_enabled();
    void open_color_dialog();
    void choose_color(const QColor& color);

    std::unique_ptr<AppSettings> m_settings;
    QString m_color;
    ClickableColorLabel* m_swatch = nullptr;
    QPushButton* m_button = nullptr;
    QFrame* m_history_frame = nullptr;
    QHBoxLayout* m_history_squares = nullptr;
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
    // The old layout and its widgets are hidden at once and deleted once
    // control returns to the event loop.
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
