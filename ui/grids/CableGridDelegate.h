#pragma once

#include "ui/grids/CableGridRules.h"

#include <QFont>
#include <QHash>
#include <QLineEdit>
#include <QPointer>
#include <QStaticText>
#include <QStyledItemDelegate>

// Paints the cable cells of grDT: the silo number at the top in a 6-point face, below it one band
// per sensor (sensor 0 lowest) in its alarm colour, and a yellow strip on a marked cable. Reads
// the sensors under the model lock's shared guard. Also makes the silo-number editor, which
// reports every change of its text (EditTextChanged) so that each keystroke is stored at once.
class CableGridDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit CableGridDelegate(QObject* parent = nullptr);

    // The grid's own font (bold, 13 px): the 6-point faces follow its family and weight. Fonts
    // and metrics are made here, once per change, not per cell.
    void SetGridFont(const QFont& font);
    void SetBandColours(const BandColours& colours) { m_colours = colours; }
    // The configured sensors per cable: the band height divides by it.
    void SetSensorsPerCable(int sensors) { m_sensors = sensors; }
    int SensorsPerCable() const { return m_sensors; }
    // Nothing is drawn until the window has been shown for the first time.
    void SetDrawingEnabled(bool enabled) { m_drawing = enabled; }
    void SetLineColour(const QColor& colour) { m_lineColour = colour; }

    // Height of "W" in the 6-point face, before the typeface for a silo number is chosen.
    int TextHeight() const { return m_textHeight; }
    // The face a silo number is written in: the grid's face up to 4 characters, the small face
    // from 5 on.
    const QFont& SiloNoFont(const QString& text) const;
    // The editor open now, if any.
    QLineEdit* OpenEditor() const { return m_editor; }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model,
                      const QModelIndex& index) const override;

signals:
    void EditTextChanged(const QModelIndex& index, const QString& text) const;
    void EditorCreated(QWidget* editor) const;

private:
    // A silo number laid out once in its face: cells repaint far more often than numbers change.
    struct SiloNoText {
        QStaticText Text;
        int Width = 0; // pixels, the advance of the text
        int Height = 0;
    };
    const SiloNoText& LaidOut(const QString& text) const;

    BandColours m_colours;
    QFont m_numberFont; // the grid's face, 6 points
    QFont m_smallFont;  // the small face, 6 points
    mutable QHash<QString, SiloNoText> m_texts;
    int m_textHeight = 0;
    int m_sensors = 1;
    bool m_drawing = false;
    QColor m_lineColour = Qt::lightGray;
    mutable QPointer<QLineEdit> m_editor;
};
