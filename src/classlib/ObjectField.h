#pragma once

#include "Field.h"

namespace qd {

// A field whose value is made of child fields: an object (ADT) column, "ADDRESS" with the
// children "STREET" and "CITY". The children read and write the record as any field does; the
// object field itself holds nothing of its own. Its value is the array of its children's
// values (Null when every child is null), and assigning an array sets the children in order.
// A child is found by its full name ("ADDRESS.CITY") through the dataset's FindField.
class TObjectField : public TField {
public:
    explicit TObjectField(TFieldType dataType);
    ~TObjectField() override;

    // The child fields, in order; the object field owns them.
    TFields &Fields() { return m_fields; }
    const TFields &Fields() const { return m_fields; }

    bool IsNull() override;
    void Clear() override;
    Variant AsVariant() override;
    QString AsString() override;

protected:
    void SetVarValue(const Variant &value) override;
    int DefaultWidth() const override { return 20; }

private:
    TFields m_fields;
};

class TADTField : public TObjectField {
public:
    TADTField()
        : TObjectField(ftADT)
    {
    }
};

} // namespace qd
