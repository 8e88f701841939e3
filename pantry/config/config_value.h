// The objects that the unit stores in flash and passes between its programs: one value of one
// parameter in one configuration (IntegerValue, StringValue; both a ConfigValue) and the flash
// SectorHeader. Each carries a class ID, writes its fields to any Serializer, reads them back
// from any DeSerializer, and can be created from its class ID alone through ClassFactory.
#pragma once

#include "pantry/config/serializer.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>

// A parameter ID: 0xGGNNII00 (menu major, menu minor, copy selector, 0).
using eParam_t = uint32_t;

// Class IDs of the serializable classes.
enum : int32_t {
    kClassID_IntegerValue = 0,
    kClassID_StringValue = 1,
    kClassID_SectorHeader = 6,
};

class Serializable {
public:
    Serializable() = default;
    explicit Serializable(int32_t classID) : _classID(classID) {}

    virtual int32_t GetClassID() const { return _classID; }
    virtual void SetClassID(int32_t classID) { _classID = classID; }
    // True when the other object is not null and has the same class ID.
    virtual bool IsEqual(const Serializable* other) const;
    // Write and read the object's own fields (not its class ID); true when every field went
    // through. Serializable itself has no encoded fields.
    virtual bool Serialize(Serializer* writer);
    virtual bool DeSerialize(DeSerializer* reader);
    virtual bool IsModified() const { return _modified; }
    virtual ~Serializable() = default;

    // Stores the flag as given, without comparing.
    void SetModified(bool modified) { _modified = modified; }

protected:
    Serializable(const Serializable&) = default;
    Serializable& operator=(const Serializable&) = default;

private:
    int32_t _classID = 0;
    bool _modified = false;
};

class ConfigValue : public Serializable {
public:
    ConfigValue() = default;
    ConfigValue(int32_t classID, int32_t configID, eParam_t paramID, int32_t paramType)
        : Serializable(classID), _configID(configID), _paramID(paramID), _paramType(paramType)
    {}
    ~ConfigValue() override = default;

    bool IsEqual(const Serializable* other) const override;
    bool Serialize(Serializer* writer) override;
    bool DeSerialize(DeSerializer* reader) override;

    virtual int32_t GetConfigID() const { return _configID; }
    // The setters mark the value modified only when they change something.
    virtual void SetConfigID(int32_t configID);
    virtual eParam_t GetParamID() const { return _paramID; }
    virtual void SetParamID(eParam_t paramID);
    virtual int32_t GetParamType() const { return _paramType; }
    virtual void SetParamType(int32_t paramType);

    // A new, unmodified object of the same class with the same fields and value (caller owns).
    virtual ConfigValue* Clone() const = 0;
    // Takes the other value's configID and value; paramID and paramType stay.
    virtual void CopyFrom(const ConfigValue* other);
    // Takes the other value's value. The other must be of the same value class; a foreign one
    // is reported and changes nothing.
    virtual void CopyValue(const ConfigValue* other) = 0;
    // Takes the factory value of the parameter from the values' model (ConfigValueModel below).
    virtual void ResetToFactory() {}
    // The trace text: "configID = 0, paramID = 0x1010000 (1.1.0: Output Format), paramType = 2",
    // the name in parentheses from the values' model.
    virtual std::string ToString() const;

protected:
    ConfigValue(const ConfigValue&) = default;
    ConfigValue& operator=(const ConfigValue&) = default;

private:
    int32_t _configID = 0;
    eParam_t _paramID = 0;
    int32_t _paramType = 0;
};

// What the value classes share: their one value, compared, encoded under the class's field name,
// cloned and copied. Derived names its class ID (kClassID), its field (kFieldName) and the message
// of a copy from a foreign value class (kCopyError).
template <class Derived, class T>
class TypedConfigValue : public ConfigValue {
public:
    bool IsEqual(const Serializable* other) const override
    {
        if (!ConfigValue::IsEqual(other))
            return false;
        const auto* o = dynamic_cast<const Derived*>(other);
        return o != nullptr && o->_value == _value;
    }
    bool Serialize(Serializer* writer) override
    {
        return ConfigValue::Serialize(writer) && writer->Write(std::string(Derived::kFieldName), _value);
    }
    bool DeSerialize(DeSerializer* reader) override
    {
        return ConfigValue::DeSerialize(reader) && reader->Read(std::string(Derived::kFieldName), _value);
    }
    ConfigValue* Clone() const override { return new Derived(GetConfigID(), GetParamID(), GetParamType(), _value); }
    void CopyFrom(const ConfigValue* other) override
    {
        ConfigValue::CopyFrom(other);
        CopyValue(other);
    }
    void CopyValue(const ConfigValue* other) override
    {
        const auto* o = dynamic_cast<const Derived*>(other);
        if (o == nullptr) {
            std::fputs(Derived::kCopyError, stderr);
            return;
        }
        SetValue(o->_value);
    }

    void GetValue(T& value) const { value = _value; }
    // Marks the value modified only when it changes.
    void SetValue(const T& value)
    {
        if (value != _value) {
            _value = value;
            SetModified(true);
        }
    }

protected:
    TypedConfigValue(int32_t configID, eParam_t paramID, int32_t paramType, T value)
        : ConfigValue(Derived::kClassID, configID, paramID, paramType), _value(std::move(value))
    {}
    const T& Value() const { return _value; }

private:
    T _value;
};

class IntegerValue : public TypedConfigValue<IntegerValue, int32_t> {
public:
    static constexpr int32_t kClassID = kClassID_IntegerValue;
    static constexpr const char* kFieldName = "IntegerValue";
    static constexpr const char* kCopyError = "IntegerValue::CopyValue() - other value is not an IntegerValue\n";

    IntegerValue() : TypedConfigValue(0, 0, 0, 0) {}
    IntegerValue(int32_t configID, eParam_t paramID, int32_t paramType, int32_t value)
        : TypedConfigValue(configID, paramID, paramType, value)
    {}
    ~IntegerValue() override = default;

    void ResetToFactory() override;
    std::string ToString() const override;
};

class StringValue : public TypedConfigValue<StringValue, std::string> {
public:
    static constexpr int32_t kClassID = kClassID_StringValue;
    static constexpr const char* kFieldName = "StringValue";
    static constexpr const char* kCopyError = "StringValue::CopyValue() - other value is not a StringValue\n";

    StringValue() : TypedConfigValue(0, 0, 0, std::string()) {}
    StringValue(int32_t configID, eParam_t paramID, int32_t paramType, std::string value)
        : TypedConfigValue(configID, paramID, paramType, std::move(value))
    {}
    ~StringValue() override = default;

    void ResetToFactory() override;
    std::string ToString() const override;
};

class SectorHeader : public Serializable {
public:
    SectorHeader() : Serializable(kClassID_SectorHeader) {}
    SectorHeader(int32_t odometer, int32_t configVersion, int32_t length)
        : Serializable(kClassID_SectorHeader), _odometer(odometer), _configVersion(configVersion), _length(length)
    {}
    ~SectorHeader() override = default;

    // Class IDs and the three fields; the modified flags are not compared.
    bool IsEqual(const Serializable* other) const override;
    bool Serialize(Serializer* writer) override;
    bool DeSerialize(DeSerializer* reader) override;

    int32_t GetOdometer() const { return _odometer; }
    void SetOdometer(int32_t v) { _odometer = v; }
    int32_t GetConfigVersion() const { return _configVersion; }
    void SetConfigVersion(int32_t v) { _configVersion = v; }
    int32_t GetLength() const { return _length; }
    void SetLength(int32_t v) { _length = v; }

private:
    int32_t _odometer = 0;
    int32_t _configVersion = 0;
    int32_t _length = 0;
};

// Creation functions; the caller owns the new object.
IntegerValue* NewIntegerValue(eParam_t paramID, int32_t paramType, int32_t value);
IntegerValue* NewIntegerValue(int32_t configID, eParam_t paramID, int32_t paramType, int32_t value);
StringValue* NewStringValue(eParam_t paramID, int32_t paramType, const std::string& value);
StringValue* NewStringValue(int32_t configID, eParam_t paramID, int32_t paramType, const std::string& value);
SectorHeader* NewSectorHeader(int32_t odometer, int32_t configVersion, int32_t length);

// Creates empty objects by class ID. The process-wide registry maps class IDs to factories; the
// three default factories register themselves on the first Create and live for the whole run.
class ClassFactory {
public:
    explicit ClassFactory(int32_t classID) : _classID(classID) {}
    virtual ~ClassFactory() = default;

    virtual int32_t GetClassID() const { return _classID; }
    // A new, default-constructed object of the served class (caller owns).
    virtual Serializable* Create() = 0;

    // The registry entry of the factory's class ID becomes this factory (replacing any other).
    static void Register(ClassFactory* factory);
    // Creates the integer, string and sector-header factories when the registry is empty.
    static void RegisterDefaultFactories();
    // A new, empty object of the class with its class ID set, or null (with a message) for an
    // unknown class ID.
    static Serializable* Create(int32_t classID);

private:
    int32_t _classID;
};

class IntegerFactory : public ClassFactory {
public:
    IntegerFactory();
    Serializable* Create() override { return new IntegerValue(); }
};

class StringFactory : public ClassFactory {
public:
    StringFactory();
    Serializable* Create() override { return new StringValue(); }
};

class SectorHeaderFactory : public ClassFactory {
public:
    SectorHeaderFactory();
    Serializable* Create() override { return new SectorHeader(); }
};

// What a value needs from the parameter model above this library, which implements it: the
// factory default of its parameter (IntegerValue::ResetToFactory), the shared factory value of a
// text parameter, never changed or freed (StringValue::ResetToFactory), and the parameter's name
// in the parentheses of the trace text (ConfigValue::ToString).
class ConfigValueModel {
public:
    virtual ~ConfigValueModel() = default;

    virtual int32_t FactoryDefault(eParam_t paramID) const = 0;
    virtual const ConfigValue* FactoryValue(eParam_t paramID) const = 0;
    virtual std::string TraceName(eParam_t paramID) const = 0;
};

// The model every value asks from now on (null: none). A program sets it at the start of main,
// before it makes a value or starts a thread, and keeps it alive for the whole run; a forked
// child inherits it. With none set a value is still safe to use: an IntegerValue resets to 0, a
// StringValue keeps its text (with the message of a missing factory value), and the trace names
// no parameter (": " between the parentheses).
void SetConfigValueModel(const ConfigValueModel* model);
