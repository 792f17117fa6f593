#pragma once

#include <QListWidget>
#include <QSpinBox>

class VehicleOperationEditorDialog;

// The MIME type of an operation id dragged inside the operation editor.
inline constexpr const char OPERATION_ID_MIME[] = "application/x-quorel-op-id";

// The hour of an operation time: -1 (unset, shown "--") to 99, suffix "時".
// A typed value counts when editing finishes (keyboard tracking is off).
class OperationHourSpinBox : public QSpinBox {
    Q_OBJECT
public:
    explicit OperationHourSpinBox(QWidget* parent = nullptr);

    QString textFromValue(int value) const override;
    int valueFromText(const QString& text) const override;
    QValidator::State validate(QString& text, int& pos) const override;
};

// The minute of an operation time: -1 (unset, "--") to 60 (shown "00", only
// for the moment before the rollover), two digits, suffix "分". It tells
// whether the change being reported comes from a step.
class OperationMinuteSpinBox : public QSpinBox {
    Q_OBJECT
public:
    explicit OperationMinuteSpinBox(QWidget* parent = nullptr);

    void stepBy(int steps) override;
    bool changed_by_step() const { return m_stepping; }

    QString textFromValue(int value) const override;
    int valueFromText(const QString& text) const override;
    QValidator::State validate(QString& text, int& pos) const override;

private:
    bool m_stepping = false;
};

// The operations of the selected group (item data: operation id). Rows are
// reordered inside the list; dragged onto a group they carry their id.
class OperationListWidget : public QListWidget {
    Q_OBJECT
public:
    explicit OperationListWidget(QWidget* parent = nullptr);

protected:
    QMimeData* mimeData(const QList<QListWidgetItem*>& items) const override;
    // Starts the drag and leaves the rows alone afterwards: a drop on a group
    // has moved the operation in the document, and the editor rebuilds the
    // list from there; a drop that moved nothing must not lose the row.
    void startDrag(Qt::DropActions supported_actions) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
};

// The diagram's operation groups (item data: group id). Rows are reordered
// inside the list; an operation of the selected group dropped on a row moves
// to that group. Drops from anywhere else are ignored.
class OperationGroupListWidget : public QListWidget {
    Q_OBJECT
public:
    OperationGroupListWidget(VehicleOperationEditorDialog* parent_dialog, QWidget* parent = nullptr);

    // A drop of an operation from the editor's operation list at a position of
    // the viewport: moves it to the group of the row there, if any. False
    // (nothing done) for data from anywhere else.
    bool drop_operation(const QObject* source, const QMimeData* mime, const QPoint& viewport_pos);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    bool from_operation_list(const QObject* source, const QMimeData* mime) const;

    VehicleOperationEditorDialog* m_dialog;
};

// The id that an operation-id payload carries; empty when there is none.
QString operation_id_from_mime(const QMimeData* mime);
