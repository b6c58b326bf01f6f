// The conversions a text side's format runs inside the program, by kind
// (TTextConvertKind): form resources both ways, word
// processor documents, PDF through pdftotext, sorted lines and tidied XML.
#pragma once

#include "VtConvert.h"

#include <string_view>

class TStream;

// Converts Source into Target as Kind says. False when Kind has no
// conversion here, or when the converter found Source not of its kind (form
// resources, Word documents, RTF). A form resource sets BinaryForm to what
// the save needs back (its strings were UTF-8). PDFCommand is the PDF
// conversion's command template (TextPDFToTextU).
bool TextConvertLoad(TTextConvertKind Kind, TStream& Source, TStream& Target, bool& BinaryForm,
                     std::string_view PDFCommand);
// The kind is the form resource conversion.
bool TextConvertIsDFM(TTextConvertKind Kind);
// The kind reads a word-processor or page document (Word, OpenDocument,
// PalmDoc, PDF, RTF, WordPerfect) into UTF-8 text that cannot be saved back.
bool TextConvertIsDocument(TTextConvertKind Kind);
// Whether text converted by Kind keeps its code page (documents read into
// UTF-8 text, and form resources).
bool TextConvertFixesCodePage(TTextConvertKind Kind);
// The form resource for the text form on Source.
void TextConvertSaveDFM(TStream& Source, TStream& Target, bool BinaryForm);

// The text of the PDF on Input, read by the program of Command (a command
// template as DvCmdTemplateArgv splits it: pdftotext of poppler-utils from
// the search path) on a private copy ("%s") writing to its standard output
// ("%t" is "-"), within the converters' time limit and output cap. A missing
// program raises EVtConvertError naming its package.
void TextPDFToTextU(TStream& Input, TStream& Output, std::string_view Command);
