/*
 * Provides the hour and minute boxes of an operation time and the two drag-and-drop lists of the
 * operation editor. Both boxes use -1 for unset and send typed text through read_box_text for
 * checking as well as reading, so the two agree. A drag from OperationListWidget carries the
 * operation id beside the standard payload; OperationGroupListWidget recognises it by source and
 * format and asks the dialog to move the operation to the group under the pointer. Apart from
 * that, each list takes only its own rows, for reordering.
 */
#include "dialogs/operation_widgets.h"

#include <QDataStream>
#include <QDrag>
#include <QDragEnterEvent>
#include <QMimeData>

#include "core/json_util.h"
#include "dialogs/operation.h"

namespace {

// The text without the suffix and surrounding blanks; none when it is "--"
// or empty (unset), -2 for anything else unreadable.
int read_box_text(QString text, const QString& suffix, int minimum, int maximum) {
    text = text.trimmed();
    if (text.endsWith(suffix))
        text.chop(suffix.size());
    // The second trim removes blanks between number and suffix, so "8 時" reads as 8. The suffix
    // itself may be missing.
    text = text.trimmed();
    if (text.isEmpty() || text == QLatin1String("--"))
        return -1;
    // Both boxes pass -1 as minimum, so a typed "-1" also means unset, while -2 lies outside their
    // ranges and can mark an error.
    const std::optional<long long> value = jsonutil::parse_int(text);
    if (!value || *value < minimum || *value > maximum)
        return -2;
    return static_cast<int>(*value);
}

QValidator::State validate_box_text(const QString& text, const QString& suffix, int minimum, int maximum) {
    const QString bare = QString(text).remove(suffix).trimmed();
    // A single "-" is the first key of "--"; calling it invalid would make the unset text
    // impossible to type.
    if (bare == QLatin1String("-"))
        return QValidator::Intermediate;
    return read_box_text(text, suffix, minimum, maximum) == -2 ? QValidator::Invalid : QValidator::Acceptable;
}

// Ignores a drag or drop that did not start in `list`; true when it did not.
bool refuse_foreign(const QListWidget* list, QDropEvent* event) {
    // source() is null for a drag from another application, so those are refused too.
    if (event->source() == list)
        return false;
    event->ignore();
    return true;
}

} // namespace

OperationHourSpinBox::OperationHourSpinBox(QWidget* parent) : QSpinBox(parent) {
    setRange(-1, 99);
    setSuffix(QStringLiteral("時"));
    setSpecialValueText(QStringLiteral("--"));
    setKeyboardTracking(false);
    setValue(-1);
}

QString OperationHourSpinBox::textFromValue(int value) const {
    return value < 0 ? QStringLiteral("--") : QString::number(value);
}

int OperationHourSpinBox::valueFromText(const QString& text) const {
    const int value = read_box_text(text, suffix(), -1, 99);
    return value == -2 ? -1 : value;
}

QValidator::State OperationHourSpinBox::validate(QString& text, int&) const {
    return validate_box_text(text, suffix(), -1, 99);
}

OperationMinuteSpinBox::OperationMinuteSpinBox(QWidget* parent) : QSpinBox(parent) {
    // The value 60 gives a step up from 59 somewhere to land, and apply_time_pair_rule turns it
    // into the next hour. In the same way -1 receives a step down from 00.
    setRange(-1, 60);
    setSuffix(QStringLiteral("分"));
    setSpecialValueText(QStringLiteral("--"));
    setKeyboardTracking(false);
    setValue(-1);
}

void OperationMinuteSpinBox::stepBy(int steps) {
    // valueChanged is emitted inside the base call, so the flag is set while directly connected
    // slots run and can ask changed_by_step. Typed changes do not pass through here and find it
    // false.
    m_stepping = true;
    QSpinBox::stepBy(steps);
    m_stepping = false;
}

QString OperationMinuteSpinBox::textFromValue(int value) const {
    if (value < 0)
        return QStringLiteral("--");
    if (value >= 60)
        return QStringLiteral("00");
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

int OperationMinuteSpinBox::valueFromText(const QString& text) const {
    const int value = read_box_text(text, suffix(), -1, 60);
    return value == -2 ? -1 : value;
}

QValidator::State OperationMinuteSpinBox::validate(QString& text, int&) const {
    return validate_box_text(text, suffix(), -1, 60);
}

QString operation_id_from_mime(const QMimeData* mime) {
    if (!mime || !mime->hasFormat(QString::fromLatin1(OPERATION_ID_MIME)))
        return QString();
    QByteArray bytes = mime->data(QString::fromLatin1(OPERATION_ID_MIME));
    // Must mirror the writing in mimeData, one QString through a QDataStream. A truncated payload
    // spoils the stream status and gives an empty id.
    QDataStream stream(&bytes, QIODevice::ReadOnly);
    QString id;
    stream >> id;
    return stream.status() == QDataStream::Ok ? id : QString();
}

// ---------------------------------------------------------------------------
// OperationListWidget

OperationListWidget::OperationListWidget(QWidget* parent) : QListWidget(parent) {
    setDragEnabled(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDefaultDropAction(Qt::MoveAction);
    setSelectionMode(QAbstractItemView::SingleSelection);
}

QMimeData* OperationListWidget::mimeData(const QList<QListWidgetItem*>& items) const {
    // The base payload is kept, since reordering inside the list relies on it. A row without an id
    // gets no extra format, so the group list does not take it for an operation.
    QMimeData* mime = QListWidget::mimeData(items);
    if (!mime || items.isEmpty())
        return mime;
    const QString id = items.first()->data(Qt::UserRole).toString();
    if (!id.isEmpty()) {
        QByteArray bytes;
        QDataStream stream(&bytes, QIODevice::WriteOnly);
        stream << id;
        mime->setData(QString::fromLatin1(OPERATION_ID_MIME), bytes);
    }
    return mime;
}

void OperationListWidget::startDrag(Qt::DropActions supported_actions) {
    const QList<QListWidgetItem*> items = selectedItems();
    if (items.isEmpty())
        return;
    QMimeData* mime = mimeData(items);
    if (!mime)
        return;
    // The drag takes over `mime`. The result of exec is deliberately not acted on: the base class
    // would remove the selected rows after a move.
    auto* drag = new QDrag(this);
    drag->setMimeData(mime);
    drag->setPixmap(viewport()->grab(visualItemRect(items.first())));
    drag->exec(supported_actions, defaultDropAction());
}

void OperationListWidget::dragEnterEvent(QDragEnterEvent* event) {
    if (!refuse_foreign(this, event))
        QListWidget::dragEnterEvent(event);
}

void OperationListWidget::dragMoveEvent(QDragMoveEvent* event) {
    if (!refuse_foreign(this, event))
        QListWidget::dragMoveEvent(event);
}

void OperationListWidget::dropEvent(QDropEvent* event) {
    if (refuse_foreign(this, event))
        return;
    // Only a move: a copy would add a row whose id the group then lists twice.
    event->setDropAction(Qt::MoveAction);
    QListWidget::dropEvent(event);
}

// ---------------------------------------------------------------------------
// OperationGroupListWidget

OperationGroupListWidget::OperationGroupListWidget(VehicleOperationEditorDialog* parent_dialog, QWidget* parent)
    : QListWidget(parent), m_dialog(parent_dialog) {
    setDragEnabled(true);
    setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDefaultDropAction(Qt::MoveAction);
    setSelectionMode(QAbstractItemView::SingleSelection);
}

// Comparing the source with this dialog's own list keeps out a payload of the same format dragged
// from another editor's list.
bool OperationGroupListWidget::from_operation_list(const QObject* source, const QMimeData* mime) const {
    return m_dialog && source && source == m_dialog->operation_list_widget && mime &&
           mime->hasFormat(QString::fromLatin1(OPERATION_ID_MIME));
}

bool OperationGroupListWidget::drop_operation(const QObject* source, const QMimeData* mime,
                                              const QPoint& viewport_pos) {
    if (!from_operation_list(source, mime))
        return false;
    const QString id = operation_id_from_mime(mime);
    const QListWidgetItem* row = itemAt(viewport_pos);
    // A drop on the blank area hits no row and moves nothing, yet the result is still true: the
    // drop has been dealt with, and dropEvent must not pass it to the base class, which could
    // insert it as a row.
    if (row && !id.isEmpty())
        m_dialog->_move_operation_to_group(id.toStdString(), row->data(Qt::UserRole).toString().toStdString());
    return true;
}

void OperationGroupListWidget::dragEnterEvent(QDragEnterEvent* event) {
    if (from_operation_list(event->source(), event->mimeData()))
        event->acceptProposedAction();
    else if (!refuse_foreign(this, event))
        QListWidget::dragEnterEvent(event);
}

void OperationGroupListWidget::dragMoveEvent(QDragMoveEvent* event) {
    if (from_operation_list(event->source(), event->mimeData()))
        event->acceptProposedAction();
    else if (!refuse_foreign(this, event))
        QListWidget::dragMoveEvent(event);
}

void OperationGroupListWidget::dropEvent(QDropEvent* event) {
    if (drop_operation(event->source(), event->mimeData(), event->position().toPoint())) {
        // Accepted in every case, and never inserted as a row.
        event->acceptProposedAction();
        return;
    }
    if (refuse_foreign(this, event))
        return;
    event->setDropAction(Qt::MoveAction);
    QListWidget::dropEvent(event);
}
