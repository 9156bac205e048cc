// The value tables behind the code converters of xml_codes.h that are not part of its interface.
// Each ends like an item value table: a row whose text is null.
#ifndef ZV_COMM_DEVICE_XML_CODE_TABLES_H
#define ZV_COMM_DEVICE_XML_CODE_TABLES_H

#include "comm/device/xml_codes.h"

namespace zv::comm::codes {

// {protocol value, XML value} pairs; end with {-1, -1}.
extern const OpeParamEntry kCommandCodes[];
extern const OpeParamEntry kErrorCodes[];
extern const OpeParamEntry kDeviceOperations[];      // {XML, protocol}
extern const OpeParamEntry kCrgCounterParameters[];  // {XML, protocol}

extern const ItemDataEntry kDeviceStatusGroups[];
extern const ItemDataEntry kDetailStatuses[];
extern const ItemDataEntry kModelCodes[];
extern const ItemDataEntry kJobStatuses[];
extern const ItemDataEntry kPaperSources[];
extern const ItemDataEntry kPaperSizes[];
extern const ItemDataEntry kPaperTypes[];
extern const ItemDataEntry kPaperTypesSettable[];
extern const ItemDataEntry kOrientations[];
extern const ItemDataEntry kCustomUnits[];
extern const ItemDataEntry kAreas[];
extern const ItemDataEntry kWlanStatuses[];
extern const ItemDataEntry kWlanRssi[];
extern const ItemDataEntry kWlanSecurity[];
extern const ItemDataEntry kWlanResultStatus[];
extern const ItemDataEntry kWlanInterface[];
extern const ItemDataEntry kWlan80211Auth[];
extern const ItemDataEntry kWlanWepInput[];
extern const ItemDataEntry kWlanWepLength[];
extern const ItemDataEntry kWlanPskInput[];
extern const ItemDataEntry kWlanWpaSecurity[];
extern const ItemDataEntry kIpv4AutoGetAddr[];
extern const ItemDataEntry kIpv4AutoIp[];
extern const ItemDataEntry kIpv4Protocol[];

}  // namespace zv::comm::codes

#endif
