/*
 * Implements the stored configuration objects declared in the header: equality, encoding each
 * field through Serializer and DeSerializer, tracking modification, trace text, factory resets and
 * creation by class ID. Values reach the parameter model only through the one process-wide pointer
 * set by SetConfigValueModel, and each reset or trace reads it again. Encoding runs base class
 * first: ConfigValue writes ConfigID, ParamID and ParamType, then the typed value adds its own
 * field, and reading goes in the same order. ClassFactory::Create fills its registry on first use
 * and hands out empty objects that a DeSerialize call then fills.
 */
#include "pantry/config/config_value.h"

#include <atomic>
#include <cstdio>
#include <map>
#include <memory>

// ---- The values' model -----------------------------------------------------------------------

namespace {

// Set once at the start of a program; any thread may read it afterwards.
std::atomic<const ConfigValueModel*> g_model{nullptr};

// The acquire load pairs with the release store in SetConfigValueModel, so a thread that sees the
// pointer also sees the model as it was built before the store.
const ConfigValueModel* Model() { return g_model.load(std::memory_order_acquire); }

}  // namespace

void SetConfigValueModel(const ConfigValueModel* model) { g_model.store(model, std::memory_order_release); }

// ---- Serializable ----------------------------------------------------------------------------

bool Serializable::IsEqual(const Serializable* other) const
{
    // Compares through the virtual GetClassID, so a class that overrides it decides the match; a
    // null other is never equal.
    return other != nullptr && other->GetClassID() == GetClassID();
}

bool Serializable::Serialize(Serializer*) { return true; }
bool Serializable::DeSerialize(DeSerializer*) { return true; }

// ---- ConfigValue -----------------------------------------------------------------------------

bool ConfigValue::IsEqual(const Serializable* other) const
{
    if (!Serializable::IsEqual(other))
        return false;
    const auto* o = dynamic_cast<const ConfigValue*>(other);
    // The modified flag is part of equality: two values with equal IDs and type still differ when
    // only one of them has been marked modified.
    return o != nullptr && o->_configID == _configID && o->_paramID == _paramID && o->_paramType == _paramType &&
           o->IsModified() == IsModified();
}

bool ConfigValue::Serialize(Serializer* writer)
{
    bool ok = writer->Write(std::string("ConfigID"), long(_configID));
    // The parameter ID goes out as a signed 32-bit number, so an ID with the top bit set, such as
    // 0x80000000, is written as -2147483648; DeSerialize reads it into an int32_t and casts it
    // back, which restores the same bits.
    ok = ok && writer->Write(std::string("ParamID"), long(int32_t(_paramID)));
    ok = ok && writer->Write(std::string("ParamType"), long(_paramType));
    return ok;
}

bool ConfigValue::DeSerialize(DeSerializer* reader)
{
    // Straight into the fields: reading never touches the modified flag.
    int32_t paramID = 0;
    // Each read runs only after the earlier ones succeeded, and the result is true only when all
    // three did.
    bool ok = reader->Read(std::string("ConfigID"), _configID);
    ok = ok && reader->Read(std::string("ParamID"), paramID);
    _paramID = eParam_t(paramID);
    ok = ok && reader->Read(std::string("ParamType"), _paramType);
    return ok;
}

void ConfigValue::SetConfigID(int32_t configID)
{
    // Comparing first keeps an unchanged assignment from marking the value modified, so setting
    // the same ID twice leaves IsModified as it was.
    if (configID != _configID) {
        _configID = configID;
        SetModified(true);
    }
}

void ConfigValue::SetParamID(eParam_t paramID)
{
    if (paramID != _paramID) {
        _paramID = paramID;
        SetModified(true);
    }
}

void ConfigValue::SetParamType(int32_t paramType)
{
    if (paramType != _paramType) {
        _paramType = paramType;
        SetModified(true);
    }
}

void ConfigValue::CopyFrom(const ConfigValue* other)
{
    // Only the configuration ID is taken here; TypedConfigValue::CopyFrom then copies the value
    // itself, and a null other changes nothing.
    if (other != nullptr)
        SetConfigID(other->GetConfigID());
}

std::string ConfigValue::ToString() const
{
    // The trace is built from three fixed buffers; the model supplies the text between the
    // parentheses, or ": " when no model is set.
    char head[48];
    std::snprintf(head, sizeof head, "configID = %d", int(_configID));
    char id[48];
    std::snprintf(id, sizeof id, ", paramID = 0x%0X (", unsigned(_paramID));
    char type[40];
    std::snprintf(type, sizeof type, "), paramType = %d", int(_paramType));
    const ConfigValueModel* model = Model();
    return std::string(head) + id + (model != nullptr ? model->TraceName(_paramID) : ": ") + type;
}

// ---- IntegerValue ----------------------------------------------------------------------------

void IntegerValue::ResetToFactory()
{
    const ConfigValueModel* model = Model();
    // Goes through SetValue, so the value is marked modified only when the factory default differs
    // from it; without a model the target is 0.
    SetValue(model != nullptr ? model->FactoryDefault(GetParamID()) : 0);
}

std::string IntegerValue::ToString() const
{
    char tail[32];
    std::snprintf(tail, sizeof tail, ", value = %d", int(Value()));
    return ConfigValue::ToString() + tail;
}

// ---- StringValue -----------------------------------------------------------------------------

void StringValue::ResetToFactory()
{
    const ConfigValueModel* model = Model();
    // The factory value belongs to the model and is only read here, never freed.
    const ConfigValue* factoryValue = model != nullptr ? model->FactoryValue(GetParamID()) : nullptr;
    if (factoryValue == nullptr) {
        std::fprintf(stderr, "StringValue::ResetToFactory() - factoryValue == NULL\n");
        return;
    }
    // An ID without a descriptor row is answered with row 0, whose factory value is an integer:
    // the string keeps its value.
    if (dynamic_cast<const StringValue*>(factoryValue) == nullptr) {
        std::fprintf(stderr, "StringValue::ResetToFactory() - factoryValue is not a StringValue for paramID = 0x%0X\n",
                     unsigned(GetParamID()));
        return;
    }
    // CopyValue goes through SetValue, so a string already holding its factory text stays
    // unmodified.
    CopyValue(factoryValue);
}

std::string StringValue::ToString() const { return ConfigValue::ToString() + ", value = " + Value(); }

// ---- SectorHeader ----------------------------------------------------------------------------

bool SectorHeader::IsEqual(const Serializable* other) const
{
    if (!Serializable::IsEqual(other))
        return false;
    const auto* o = dynamic_cast<const SectorHeader*>(other);
    // Unlike ConfigValue::IsEqual, the modified flags take no part in this comparison.
    return o != nullptr && o->_odometer == _odometer && o->_configVersion == _configVersion && o->_length == _length;
}

bool SectorHeader::Serialize(Serializer* writer)
{
    bool ok = writer->Write(std::string("Odometer"), _odometer);
    ok = ok && writer->Write(std::string("ConfigVersion"), _configVersion);
    ok = ok && writer->Write(std::string("Length"), _length);
    return ok;
}

bool SectorHeader::DeSerialize(DeSerializer* reader)
{
    bool ok = reader->Read(std::string("Odometer"), _odometer);
    ok = ok && reader->Read(std::string("ConfigVersion"), _configVersion);
    ok = ok && reader->Read(std::string("Length"), _length);
    return ok;
}

// ---- Creation functions ----------------------------------------------------------------------

IntegerValue* NewIntegerValue(eParam_t paramID, int32_t paramType, int32_t value)
{
    // The short forms put the value in configuration 0.
    return NewIntegerValue(0, paramID, paramType, value);
}

IntegerValue* NewIntegerValue(int32_t configID, eParam_t paramID, int32_t paramType, int32_t value)
{
    return new IntegerValue(configID, paramID, paramType, value);
}

StringValue* NewStringValue(eParam_t paramID, int32_t paramType, const std::string& value)
{
    return NewStringValue(0, paramID, paramType, value);
}

StringValue* NewStringValue(int32_t configID, eParam_t paramID, int32_t paramType, const std::string& value)
{
    return new StringValue(configID, paramID, paramType, value);
}

SectorHeader* NewSectorHeader(int32_t odometer, int32_t configVersion, int32_t length)
{
    return new SectorHeader(odometer, configVersion, length);
}

// ---- ClassFactory ----------------------------------------------------------------------------

namespace {

// Built on first use, so no static object depends on another's construction order; the
// factories it points to are never freed.
std::map<int32_t, ClassFactory*>& Registry()
{
    static auto* registry = new std::map<int32_t, ClassFactory*>();
    return *registry;
}

}  // namespace

// Each factory constructor registers itself, so building one replaces whatever factory held its
// class ID.
IntegerFactory::IntegerFactory() : ClassFactory(kClassID_IntegerValue) { Register(this); }
StringFactory::StringFactory() : ClassFactory(kClassID_StringValue) { Register(this); }
SectorHeaderFactory::SectorHeaderFactory() : ClassFactory(kClassID_SectorHeader) { Register(this); }

void ClassFactory::Register(ClassFactory* factory)
{
    if (factory != nullptr)
        Registry()[factory->GetClassID()] = factory;
}

void ClassFactory::RegisterDefaultFactories()
{
    // Any registered factory, default or not, makes the registry non-empty, so the three defaults
    // are created at most once and not at all after another registration.
    if (!Registry().empty())
        return;
    // The registry keeps the only pointers to these factories.
    new IntegerFactory();
    new StringFactory();
    new SectorHeaderFactory();
}

Serializable* ClassFactory::Create(int32_t classID)
{
    // Checked on every call so that Create works without any earlier setup.
    RegisterDefaultFactories();
    auto it = Registry().find(classID);
    if (it == Registry().end()) {
        std::fprintf(stderr, "Unable to find class factory for classID = %d\n", int(classID));
        return nullptr;
    }
    Serializable* object = it->second->Create();
    // The object carries the class ID it was looked up under, whatever its constructor set.
    object->SetClassID(classID);
    return object;
}
