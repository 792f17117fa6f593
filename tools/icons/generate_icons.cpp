// Draws the program's icons into src/assets. The pictures are plain vector
// drawings in the pixel grid of each icon, so they come out crisp at the size
// they are shown at. Run after changing a drawing and commit the output:
//
//   cmake -S . -B build-tools -DQUOREL_BUILD_TOOLS=ON -DQUOREL_BUILD_TESTS=OFF
//   cmake --build build-tools --target generate_icons
//   build-tools/tools/icons/generate_icons src/assets

#include <cstdio>
#include <functional>
#include <vector>

#include <QBuffer>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QtEndian>

namespace {

const QColor kGrey(0x88, 0x88, 0x88);
const QColor kDark(0x33, 0x33, 0x33);
const QColor kDarkGrey(0x66, 0x66, 0x66);
const QColor kLight(0xcc, 0xcc, 0xcc);

using Drawing = std::function<void(QPainter&)>;

QImage render(int width, int height, const Drawing& draw, qreal scale = 1.0) {
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(scale, scale);
    draw(painter);
    painter.end();
    return image.convertToFormat(QImage::Format_ARGB32);
}

QPen stroke(const QColor& color, qreal width) {
    QPen pen(color, width);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

// Front view of a train standing on its rails.
void draw_line(QPainter& p) {
    p.setPen(Qt::NoPen);
    p.setBrush(kGrey);
    p.drawRoundedRect(QRectF(7, 2.5, 16, 20), 4, 4);
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(9.5, 5.5, 11, 7), 1.5, 1.5);
    p.drawEllipse(QPointF(11, 17.5), 1.4, 1.4);
    p.drawEllipse(QPointF(19, 17.5), 1.4, 1.4);
    p.setBrush(kGrey);
    p.drawRect(QRectF(10, 22.5, 10, 1.5));
    p.setPen(stroke(kGrey, 1.6));
    p.drawLine(QPointF(12, 25), QPointF(8.5, 28.5));
    p.drawLine(QPointF(18, 25), QPointF(21.5, 28.5));
    p.setPen(stroke(kGrey, 1.2));
    p.drawLine(QPointF(6.5, 27), QPointF(23.5, 27));
}

// The letters "Exp" between round brackets, like a train type's label.
void draw_train_type(QPainter& p) {
    p.setBrush(Qt::NoBrush);
    p.setPen(stroke(kGrey, 1.6));
    p.drawArc(QRectF(2.5, 6, 6, 18), 100 * 16, 160 * 16);
    p.drawArc(QRectF(21.5, 6, 6, 18), -80 * 16, 160 * 16);
    p.setPen(stroke(kGrey, 1.5));
    // E
    p.drawPolyline(QPolygonF({QPointF(10.5, 10), QPointF(7, 10), QPointF(7, 20), QPointF(10.5, 20)}));
    p.drawLine(QPointF(7, 15), QPointF(10, 15));
    // x
    p.drawLine(QPointF(12, 13.5), QPointF(16, 20));
    p.drawLine(QPointF(16, 13.5), QPointF(12, 20));
    // p
    p.drawLine(QPointF(18, 13.5), QPointF(18, 23.5));
    QPainterPath bowl;
    bowl.moveTo(18, 14.5);
    bowl.cubicTo(19, 13.3, 22.8, 12.8, 22.8, 16.8);
    bowl.cubicTo(22.8, 20.8, 19, 20.3, 18, 19);
    p.drawPath(bowl);
}

// Two stations joined by a winding path.
void draw_route(QPainter& p) {
    p.setBrush(Qt::NoBrush);
    p.setPen(stroke(kGrey, 2));
    QPainterPath path;
    path.moveTo(6, 14.5);
    path.cubicTo(6, 8.5, 18, 15.5, 18, 9.5);
    p.drawPath(path);
    p.drawEllipse(QPointF(6, 18), 3.3, 3.3);
    p.drawEllipse(QPointF(18, 6), 3.3, 3.3);
}

// A leaflet folded in three panels.
void draw_dia(QPainter& p) {
    const QPointF top[] = {{2, 4.5}, {8.7, 6.5}, {15.3, 4.5}, {22, 6.5}};
    const QPointF bottom[] = {{2, 19.5}, {8.7, 21.5}, {15.3, 19.5}, {22, 21.5}};
    const QColor fills[] = {QColor(0xd8, 0xd8, 0xd8), QColor(0xc2, 0xc2, 0xc2), QColor(0xd8, 0xd8, 0xd8)};
    p.setPen(stroke(QColor(0xb0, 0xb0, 0xb0), 1));
    for (int i = 0; i < 3; ++i) {
        p.setBrush(fills[i]);
        p.drawPolygon(QPolygonF({top[i], top[i + 1], bottom[i + 1], bottom[i]}));
    }
    p.setPen(stroke(Qt::white, 1));
    for (int i = 0; i < 3; ++i) {
        const qreal x0 = top[i].x() + 1.8;
        const qreal x1 = top[i + 1].x() - 1.8;
        for (int row = 0; row < 3; ++row) {
            const qreal y = 10.5 + row * 3;
            p.drawLine(QPointF(x0, y + (i == 1 ? -0.5 : 0.5)), QPointF(x1, y + (i == 1 ? 0.5 : -0.5)));
        }
    }
}

// A pentagon pointing down, outlined: trains running away from the origin.
void draw_outbound(QPainter& p) {
    p.setPen(stroke(kGrey, 1.5));
    p.setBrush(Qt::white);
    p.drawPolygon(QPolygonF({QPointF(4, 3), QPointF(16, 3), QPointF(16, 11), QPointF(10, 17), QPointF(4, 11)}));
}

// A solid pentagon pointing up: trains running back.
void draw_inbound(QPainter& p) {
    p.setPen(stroke(kDark, 1));
    p.setBrush(kDark);
    p.drawPolygon(QPolygonF({QPointF(10, 3), QPointF(16, 9), QPointF(16, 17), QPointF(4, 17), QPointF(4, 9)}));
}

// Train lines crossing over station lines, as in a train diagram.
void draw_diagram(QPainter& p) {
    p.setPen(QPen(kLight, 1));
    for (qreal y : {4.5, 10.5, 16.5})
        p.drawLine(QPointF(2, y), QPointF(18, y));
    p.setPen(stroke(kGrey, 1.7));
    p.drawLine(QPointF(4.5, 17.5), QPointF(15.5, 2.5));
    p.setPen(stroke(kDark, 1.7));
    p.drawLine(QPointF(3, 2.5), QPointF(14, 17.5));
}

// Bars between hour rules, as in the vehicle-operation timeline.
void draw_timeline(QPainter& p) {
    p.setPen(QPen(kLight, 1));
    for (qreal x : {3.5, 10.5, 16.5})
        p.drawLine(QPointF(x, 2), QPointF(x, 18));
    p.setPen(Qt::NoPen);
    p.setBrush(kDark);
    p.drawRoundedRect(QRectF(2, 4, 9, 3.5), 1, 1);
    p.setBrush(kGrey);
    p.drawRoundedRect(QRectF(8, 8.5, 10, 3.5), 1, 1);
    p.setBrush(kDark);
    p.drawRoundedRect(QRectF(5, 13, 9, 3.5), 1, 1);
}

// An arrow that turns back to the left.
void draw_undo(QPainter& p) {
    p.setBrush(Qt::NoBrush);
    p.setPen(stroke(kGrey, 2));
    QPainterPath path;
    path.moveTo(6, 7.5);
    path.lineTo(11.5, 7.5);
    path.cubicTo(15, 7.5, 17, 9.7, 17, 12);
    path.cubicTo(17, 14.5, 15, 16.5, 12, 16.5);
    path.lineTo(8.5, 16.5);
    p.drawPath(path);
    p.setPen(stroke(kGrey, 1));
    p.setBrush(kGrey);
    p.drawPolygon(QPolygonF({QPointF(2.5, 7.5), QPointF(7, 3.8), QPointF(7, 11.2)}));
}

// A chevron pointing right; mirrored, it is the arrow pointing back.
void draw_left(QPainter& p) {
    p.setBrush(Qt::NoBrush);
    p.setPen(stroke(kGrey, 2));
    p.drawPolyline(QPolygonF({QPointF(3, 5), QPointF(7.5, 10), QPointF(3, 15)}));
}

// A chevron pointing down.
void draw_accordion(QPainter& p) {
    p.setBrush(Qt::NoBrush);
    p.setPen(stroke(kDarkGrey, 2));
    p.drawPolyline(QPolygonF({QPointF(5, 3.5), QPointF(10, 8.5), QPointF(15, 3.5)}));
}

// Six short bars in two columns: a grip.
void draw_draggable(QPainter& p) {
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(Qt::NoPen);
    p.setBrush(kLight);
    for (int column : {1, 6})
        for (int row : {1, 3, 5})
            p.drawRect(column, row, 3, 1);
}

// The application icon, drawn on a 256 grid: a folded timetable leaflet, its
// left panel a train diagram on light green, its right panel blue with lines
// of text under a large "Q".
void draw_app_icon(QPainter& p) {
    const QPolygonF left({QPointF(14, 38), QPointF(128, 20), QPointF(128, 238), QPointF(14, 220)});
    const QPolygonF right({QPointF(128, 20), QPointF(242, 38), QPointF(242, 220), QPointF(128, 238)});

    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xd3, 0xee, 0xc9));
    p.drawPolygon(left);
    p.save();
    QPainterPath clip;
    clip.addPolygon(left);
    p.setClipPath(clip);
    p.setPen(QPen(QColor(0xa6, 0xd4, 0x98), 5));
    for (qreal y : {70.0, 112.0, 154.0, 196.0})
        p.drawLine(QPointF(0, y), QPointF(128, y - 18));
    p.setPen(stroke(QColor(0x4f, 0x9e, 0x4f), 9));
    p.drawLine(QPointF(30, 58), QPointF(112, 214));
    p.drawLine(QPointF(34, 208), QPointF(92, 64));
    p.setPen(stroke(QColor(0x7c, 0xbd, 0x72), 9));
    p.drawLine(QPointF(70, 48), QPointF(124, 150));
    p.restore();

    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x2f, 0x7b, 0xd2));
    p.drawPolygon(right);
    p.setBrush(QColor(0x25, 0x63, 0xaa));
    p.drawPolygon(QPolygonF({QPointF(128, 20), QPointF(140, 22), QPointF(140, 236), QPointF(128, 238)}));

    p.setPen(stroke(Qt::white, 18));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(188, 92), 34, 38);
    p.drawLine(QPointF(198, 114), QPointF(224, 148));

    p.setPen(stroke(QColor(255, 255, 255, 230), 9));
    p.drawLine(QPointF(156, 170), QPointF(222, 174));
    p.drawLine(QPointF(156, 190), QPointF(206, 193));
    p.drawLine(QPointF(156, 210), QPointF(218, 212));

    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(0x1f, 0x55, 0x94), 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPolygon(right);
    p.setPen(QPen(QColor(0x6e, 0xa8, 0x62), 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPolygon(left);
}

QByteArray png_bytes(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

void put16(QByteArray& out, quint16 value) {
    const quint16 le = qToLittleEndian(value);
    out.append(reinterpret_cast<const char*>(&le), 2);
}

void put32(QByteArray& out, quint32 value) {
    const quint32 le = qToLittleEndian(value);
    out.append(reinterpret_cast<const char*>(&le), 4);
}

// An icon file whose entries are PNG images, in the given order.
QByteArray ico_bytes(const std::vector<QImage>& images) {
    std::vector<QByteArray> pngs;
    for (const QImage& image : images)
        pngs.push_back(png_bytes(image));

    QByteArray out;
    put16(out, 0);  // reserved
    put16(out, 1);  // icon
    put16(out, static_cast<quint16>(images.size()));
    quint32 offset = 6 + 16 * static_cast<quint32>(images.size());
    for (std::size_t i = 0; i < images.size(); ++i) {
        const int size = images[i].width();
        out.append(static_cast<char>(size >= 256 ? 0 : size));  // 0 means 256
        out.append(static_cast<char>(size >= 256 ? 0 : size));
        out.append(char(0));  // no palette
        out.append(char(0));  // reserved
        put16(out, 1);        // planes
        put16(out, 32);       // bits per pixel
        put32(out, static_cast<quint32>(pngs[i].size()));
        put32(out, offset);
        offset += static_cast<quint32>(pngs[i].size());
    }
    for (const QByteArray& png : pngs)
        out.append(png);
    return out;
}

bool write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_DIR\n", argv[0]);
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));

    struct Icon {
        const char* name;
        int width;
        int height;
        Drawing draw;
    };
    const Icon icons[] = {
        {"line.png", 30, 30, draw_line},
        {"train_type.png", 30, 30, draw_train_type},
        {"route.png", 24, 24, draw_route},
        {"dia.png", 24, 24, draw_dia},
        {"outbound.png", 20, 20, draw_outbound},
        {"inbound.png", 20, 20, draw_inbound},
        {"diagram.png", 20, 20, draw_diagram},
        {"timeline.png", 20, 20, draw_timeline},
        {"undo.png", 20, 20, draw_undo},
        {"left.png", 10, 20, draw_left},
        {"accordion.png", 20, 12, draw_accordion},
        {"draggable.png", 10, 8, draw_draggable},
    };
    bool ok = true;
    for (const Icon& icon : icons)
        ok = write(out.filePath(QString::fromLatin1(icon.name)), png_bytes(render(icon.width, icon.height, icon.draw)))
             && ok;

    std::vector<QImage> app_icon;
    for (int size : {256, 48, 32, 16})
        app_icon.push_back(render(size, size, draw_app_icon, size / 256.0));
    ok = write(out.filePath(QStringLiteral("app_icon.ico")), ico_bytes(app_icon)) && ok;
    return ok ? 0 : 1;
}
