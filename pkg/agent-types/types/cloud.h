// The identity of a cloud instance ("cloud_instance" of the device).
#pragma once

#include <string>

#include "pkg/nvx-shared/json/value.h"
#include "pkg/nvx-shared/json/writer.h"

namespace quillet::types {

struct CloudInstance {
    std::string InstanceID;
    std::string InstanceType;
    std::string ImageID;
    std::string Region;
    std::string Vendor;
    // The provider's whole metadata answer.
    json::Value Details;

    void WriteJson(json::Writer& w) const {
        w.BeginObject();
        json::Field(w, "instance_id", InstanceID);
        json::Field(w, "instance_type", InstanceType);
        json::Field(w, "image_id", ImageID);
        json::Field(w, "region", Region);
        json::FieldOmitEmpty(w, "vendor", Vendor);
        // Without content the provider's answer is left out.
        if (!Details.HoldsNothing()) json::Field(w, "details", Details);
        w.EndObject();
    }
};

}  // namespace quillet::types
