#include "timetable/view.h"

TimetableView::TimetableView(QWidget* parent) : QTableView(parent) {
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
}
