/*
 * Compile-time checks for the document helpers: the QtJson parser and builders, JsonAccessEx, the
 * INI reader and parser, XMLAccess and the pugixml-based Parsexml. Members are named by address,
 * and static_cast picks each overload, static or member, by its exact signature. Objects are built
 * with their default, argument, copy and move forms, so removing any of those special members
 * breaks the build. The function is never run, so the empty QString paths and the string literals
 * are never opened or parsed.
 */
#include "IniParser/IniFileReader.h"
#include "IniParser/IniParser.h"
#include "JsonAccess/JsonAccessEx.h"
#include "XMLAccess/XMLAccess.h"
#include "parsexml/parsexml.h"
#include "json/QtJson.h"

#include <utility>

// Never called: taking the addresses (and constructing) is enough to keep the names.
void api_documents()
{
    using QtJson::BuilderJsonArray;
    using QtJson::BuilderJsonObject;
    using QtJson::JsonParse;

    // QtJson
    (void)static_cast<QVariant (*)(const QString&)>(&JsonParse::parse);
    (void)static_cast<QVariant (*)(const QString&, bool&)>(&JsonParse::parse);
    (void)static_cast<QByteArray (*)(const QVariant&)>(&JsonParse::serialize);
    (void)static_cast<QByteArray (*)(const QVariant&, bool&, int)>(&JsonParse::serialize);
    (void)static_cast<QString (*)(const QVariant&)>(&JsonParse::serializeStr);
    (void)static_cast<QString (*)(const QVariant&, bool&, int)>(&JsonParse::serializeStr);
    (void)&JsonParse::clone;
    (void)&JsonParse::insert;
    (void)&JsonParse::append;
    (void)&JsonParse::readFile;
    (void)&JsonParse::saveFile;
    (void)&JsonParse::maxDepth;
    // Default construction of JsonParse, then copy construction on the next line.
    JsonParse parser;
    JsonParse parserCopy(parser);
    (void)parserCopy;
    (void)&QtJson::objectBuilder;
    (void)&QtJson::objectBuilder2;
    (void)&QtJson::arrayBuilder;
    (void)&QtJson::arrayBuilder2;
    // Empty containers, used only as constructor arguments for the builders below.
    QMap<QString, QVariant> map;
    QList<QVariant> list;
    // BuilderJsonObject is built from a QMap<QString, QVariant>. The next four lines then cover
    // copy construction, move construction, copy assignment and move assignment.
    BuilderJsonObject object(map);
    BuilderJsonObject objectCopy(object);
    BuilderJsonObject objectMoved(std::move(objectCopy));
    objectMoved = object;
    // object is moved from here and is not used again afterwards.
    objectMoved = std::move(object);
    // The same sequence for BuilderJsonArray, built from a QList<QVariant>.
    BuilderJsonArray array(list);
    BuilderJsonArray arrayCopy(array);
    BuilderJsonArray arrayMoved(std::move(arrayCopy));
    arrayMoved = array;
    // array is left moved-from; nothing reads it after this.
    arrayMoved = std::move(array);
    (void)static_cast<BuilderJsonObject* (BuilderJsonObject::*)(const QString&, const QVariant&)>(
        &BuilderJsonObject::set);
    (void)static_cast<BuilderJsonObject* (BuilderJsonObject::*)(const QString&, BuilderJsonObject*)>(
        &BuilderJsonObject::set);
    (void)static_cast<BuilderJsonObject* (BuilderJsonObject::*)(const QString&, BuilderJsonArray*)>(
        &BuilderJsonObject::set);
    (void)&BuilderJsonObject::create;
    (void)static_cast<BuilderJsonArray* (BuilderJsonArray::*)(const QVariant&)>(&BuilderJsonArray::add);
    (void)static_cast<BuilderJsonArray* (BuilderJsonArray::*)(BuilderJsonArray*)>(&BuilderJsonArray::add);
    (void)static_cast<BuilderJsonArray* (BuilderJsonArray::*)(BuilderJsonObject*)>(&BuilderJsonArray::add);
    (void)&BuilderJsonArray::create;

    // JsonAccessEx
    (void)&JsonAccessEx::ReadContent;
    (void)&JsonAccessEx::GetFileObject;
    (void)&JsonAccessEx::GetContentObject;
    (void)&JsonAccessEx::GetContentArray;
    (void)&JsonAccessEx::GetKeyValue;
    (void)&JsonAccessEx::GetKeyArrayValue;
    (void)&JsonAccessEx::GetMapValue;
    (void)&JsonAccessEx::AddOrUpdateKeyValue;
    (void)&JsonAccessEx::AddOrUpdateKeyArrayValue;
    (void)&JsonAccessEx::DeleteKeyValue;
    (void)&JsonAccessEx::WriteCommonConfigFIle;
    (void)&JsonAccessEx::getSYSMoRenDaKaiData;
    (void)&JsonAccessEx::setMorenDaKai;
    // JsonAccessEx needs a default constructor and a copy constructor.
    JsonAccessEx access;
    JsonAccessEx accessCopy(access);
    (void)accessCopy;
    // Listing these enumerators checks their names and that each one converts to TYSETTING_XHL_ID
    // without a cast.
    TYSETTING_XHL_ID ids[] = {TY_BBExcelSetting, TY_BBPdfSetting, TY_CwddrsjSetting, TY_DrCjzSetting, TY_ScjCjwSetting};
    (void)ids;

    // INI files
    IniFileReader reader(QString{});
    // Copies an IniFileReader built from an empty path. The GetSection pair below differs only in
    // const, returning a mutable or a const vector pointer.
    IniFileReader readerCopy(reader);
    (void)readerCopy;
    (void)&IniFileReader::GetSections;
    (void)&IniFileReader::GetKeys;
    (void)static_cast<QVector<IniFileReader::KeyValue>* (IniFileReader::*)(const QString&)>(&IniFileReader::GetSection);
    (void)static_cast<const QVector<IniFileReader::KeyValue>* (IniFileReader::*)(const QString&) const>(
        &IniFileReader::GetSection);
    (void)&IniFileReader::GetValue;
    (void)&IniFileReader::TryGetValue;
    (void)&IniFileReader::cbegin;
    (void)&IniFileReader::cend;
    // Default construction of IniParser, then copy construction on the next line.
    IniParser ini;
    IniParser iniCopy(ini);
    (void)iniCopy;
    (void)&IniParser::ReadINI;
    (void)&IniParser::GetValue;
    (void)&IniParser::SetValue;
    (void)&IniParser::WriteINI;
    (void)&IniParser::getResultMap;
    (void)&IniParser::Clear;
    // SubNode must be default-constructible. Its InsertElement has QString and std::string
    // overloads, each chosen by cast below.
    SubNode sub;
    (void)static_cast<void (SubNode::*)(QString, QString)>(&SubNode::InsertElement);
    (void)static_cast<void (SubNode::*)(std::string, std::string)>(&SubNode::InsertElement);
    (void)&SubNode::localValues;
    (void)&SubNode::values;
    // ININode takes three C strings, given here as section, key and value.
    ININode node("section", "key", "value");
    (void)node;

    // XML
    XMLAccess xml;
    // XMLAccess also has a one-QString constructor. Its AddOrUpdateKeyValue and GetMapValue below
    // are cast to plain function pointers, which only compiles while they are static.
    XMLAccess xmlFromFile(QString{});
    XMLAccess xmlCopy(xmlFromFile);
    (void)xmlCopy;
    (void)static_cast<bool (*)(QString, QString, QString, QString)>(&XMLAccess::AddOrUpdateKeyValue);
    (void)static_cast<bool (*)(QString, QString, QString, QVariant, QString)>(&XMLAccess::AddOrUpdateKeyValue);
    (void)static_cast<bool (*)(QString, QString, QString, QVariant, QMap<QString, QString>&)>(
        &XMLAccess::AddOrUpdateKeyValue);
    (void)&XMLAccess::DeleteKeyValue;
    (void)static_cast<bool (*)(QString, QString, QList<QMap<QString, QVariant>>&)>(&XMLAccess::GetMapValue);
    (void)static_cast<bool (*)(QString, QString, QList<QMap<QString, QVariant>>&, QString)>(&XMLAccess::GetMapValue);
    (void)static_cast<bool (*)(QString, QString, QList<QMap<QString, QVariant>>&, QMap<QString, QString>&)>(
        &XMLAccess::GetMapValue);
    (void)&XMLAccess::GetTagAttr;

    // Parsexml needs default, two-QString and copy constructors plus copy assignment. The saveFile
    // and NodeAttr casts below pin const and non-const member overloads, and one NodeAttr takes a
    // pugi::xpath_node directly.
    Parsexml px;
    Parsexml pxFromFile(QString{}, QString{});
    Parsexml pxCopy(px);
    pxCopy = pxFromFile;
    (void)&Parsexml::loadFile;
    (void)&Parsexml::loadString;
    (void)static_cast<bool (Parsexml::*)(bool) const>(&Parsexml::saveFile);
    (void)static_cast<bool (Parsexml::*)(const QString&, bool) const>(&Parsexml::saveFile);
    (void)&Parsexml::getRootNode;
    (void)&Parsexml::selectNode;
    (void)&Parsexml::selectNodes;
    (void)static_cast<QVariant (Parsexml::*)(const QString&)>(&Parsexml::NodeAttr);
    (void)static_cast<QVariant (Parsexml::*)(QString, const QString&)>(&Parsexml::NodeAttr);
    (void)static_cast<QVariant (Parsexml::*)(pugi::xpath_node, const QString&)>(&Parsexml::NodeAttr);
    (void)&Parsexml::queryAttribute;
    (void)&Parsexml::queryAttributes;
    (void)&Parsexml::queryElement;
    (void)&Parsexml::queryElementText;
    (void)&Parsexml::queryElementMap;
    (void)&Parsexml::insertElement;
    (void)&Parsexml::insertAttribute;
    (void)&Parsexml::modifyAttribute;
    (void)&Parsexml::modifyElementText;
    (void)&Parsexml::deleteAttribute;
    (void)&Parsexml::deleteElement;
    (void)&Parsexml::updateElementContent;
    (void)&Parsexml::errorString;
    (void)&Parsexml::maxDepth;
    // All four INSERT_FLAG enumerators must exist and convert to Parsexml::INSERT_FLAG.
    Parsexml::INSERT_FLAG flags[] = {Parsexml::INSERT_FIRST_CHILD, Parsexml::INSERT_LAST_CHILD, Parsexml::INSERT_BEFORE,
                                     Parsexml::INSERT_AFTER};
    (void)flags;
}
