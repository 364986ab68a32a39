<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN" sourcelanguage="zh_CN">
<context>
    <name>ConfirmBox</name>
    <message>
        <source>message</source>
        <translation>消息</translation>
    </message>
    <message>
        <source>confirm</source>
        <translation>确定</translation>
    </message>
</context>
<context>
    <name>InputBoxForm</name>
    <message>
        <source>Text Input</source>
        <translation>文本输入</translation>
    </message>
</context>
<context>
    <name>PageCoordinateList</name>
    <message>
        <source>Unused%1</source>
        <translation>Unused%1</translation>
    </message>
</context>
<context>
    <name>PageSystemOptions</name>
    <message>
        <source>ROI X :</source>
        <translation>ROI X :</translation>
    </message>
    <message>
        <source>ROI Y :</source>
        <translation>ROI Y :</translation>
    </message>
</context>
<context>
    <name>PageToolsForm</name>
    <message>
        <source>CCD</source>
        <translation>CCD</translation>
    </message>
</context>
<context>
    <name>PopUpSaveFile</name>
    <message>
        <source>message</source>
        <translation>消息</translation>
    </message>
    <message>
        <source>confirm</source>
        <translation>确定</translation>
    </message>
</context>
<context>
    <name>SensorInfo</name>
    <message>
        <source>range_θ</source>
        <translation>角度范围</translation>
    </message>
    <message>
        <source>top_xxx</source>
        <translation>顶部</translation>
    </message>
    <message>
        <source>middle</source>
        <translation>中部</translation>
    </message>
    <message>
        <source>bottom_xxx</source>
        <translation>底部</translation>
    </message>
</context>
<context>
    <name>StackTeach</name>
    <message>
        <source>RoiX: </source>
        <translation>ROI X: </translation>
    </message>
    <message>
        <source>RoiY: </source>
        <translation>ROI Y: </translation>
    </message>
    <message>
        <source>V1: </source>
        <translation>V1: </translation>
    </message>
    <message>
        <source>V2: </source>
        <translation>V2: </translation>
    </message>
    <message>
        <source>V3: </source>
        <translation>V3: </translation>
    </message>
</context>
<context>
    <name>main</name>
    <message>
        <source>Q9</source>
        <translation>Q9</translation>
    </message>
    <message>
        <source>zovozu</source>
        <translation>zovozu</translation>
    </message>
    <message>
        <source> V</source>
        <translation> V</translation>
    </message>
</context>
</TS>
