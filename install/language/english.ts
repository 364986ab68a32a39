<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="zh_CN">
<context>
    <name>AffineBank</name>
    <message>
        <source>%1 的 %2 不是有效数字, 无法移动!</source>
        <translation>%2 of %1 is not a valid number, cannot move!</translation>
    </message>
    <message>
        <source>料栈校准失败!</source>
        <translation>Stack calibration failed!</translation>
    </message>
    <message>
        <source>料栈校准完成!</source>
        <translation>Stack calibration done!</translation>
    </message>
</context>
<context>
    <name>Alert</name>
    <message>
        <source>警报</source>
        <translation>Alarm</translation>
    </message>
</context>
<context>
    <name>Anchoring</name>
    <message>
        <source>电路板</source>
        <translation>The board</translation>
    </message>
    <message>
        <source>拼板 %1</source>
        <translation>Panel %1</translation>
    </message>
    <message>
        <source>%1: 基准点不在应在的位置 (电路板是否放偏或移动? 基准点是否被遮挡?)</source>
        <translation>%1: its marks were not found where they should lie (is the board laid in off or moved? is a mark covered?)</translation>
    </message>
    <message>
        <source>%1 (拼板 %2)</source>
        <translation>%1 (panel %2)</translation>
    </message>
    <message>
        <source>%1: 基准点 %2 不在应在的位置 (电路板是否放偏或移动? 基准点是否被遮挡?)</source>
        <translation>%1: mark %2 was not found where it should lie (is the board laid in off or moved? is the mark covered?)</translation>
    </message>
    <message>
        <source>%1: 基准点 %2 自找到后移动了 %3 mm, 超过 %4 mm: 电路板已移动. 若要继续, 请用 "定位" 从下一个元件重新开始</source>
        <translation>%1: its mark %2 moved %3 mm since it was found, beyond %4 mm: the board has moved. To go on, start again from the next component with "Go to"</translation>
    </message>
    <message>
        <source>%1: 基准点 %2 偏离其他基准点显示的移动 %3 mm, 超过 %4 mm (基准点是否认错?)</source>
        <translation>%1: its mark %2 lies %3 mm off the move the other marks show, beyond %4 mm (a mark taken wrong?)</translation>
    </message>
    <message>
        <source>%1: 基准点 %2 与基准点 %3 的间距与找到时相差 %4 mm, 超过 %5 mm (基准点是否认错?)</source>
        <translation>%1: marks %2 and %3 lie %4 mm nearer or farther apart than when they were found, beyond %5 mm (a mark taken wrong?)</translation>
    </message>
    <message>
        <source>%1: 在基准点应在的位置附近找到两处相似的标记 %2 与 %3, 无法判断哪处是基准点 (附近是否有与基准点相似的焊盘?)</source>
        <translation>%1: two marks alike were found near where its mark should lie, at %2 and %3: which one is the mark cannot be told (is a pad like the mark nearby?)</translation>
    </message>
    <message>
        <source>%1: 找到的基准点未能锚定拼板 (运行策略出错)</source>
        <translation>%1: the marks found did not anchor it (run strategy error)</translation>
    </message>
    <message>
        <source>%1: 基准点与拼板 %2 的基准点不符 (基准点是否认错或示教有误?)</source>
        <translation>%1: its marks do not fit those of panels %2 (a mark taken wrong, or taught wrong?)</translation>
    </message>
    <message>
        <source>%1: 运行策略无法核对找到的基准点</source>
        <translation>%1: the run strategy could not check the marks found</translation>
    </message>
</context>
<context>
    <name>Assemble</name>
    <message>
        <source>%1 贴装位置不在电路板上</source>
        <translation>%1: place position is not on the board</translation>
    </message>
    <message>
        <source>%1 贴装位置超出行程</source>
        <translation>%1: place position is beyond the travel</translation>
    </message>
    <message>
        <source>%1 贴装坐标或角度不是有效数字</source>
        <translation>%1: place position or angle is not a valid number</translation>
    </message>
</context>
<context>
    <name>BankSetList</name>
    <message>
        <source>名称</source>
        <translation>Name</translation>
    </message>
</context>
<context>
    <name>BtInit</name>
    <message>
        <source>未检测到贴装头模块!</source>
        <translation>Head module not found!</translation>
    </message>
    <message>
        <source>未检测到XY模块!</source>
        <translation>XY module not found!</translation>
    </message>
    <message>
        <source>未检测到左侧飞达模块!</source>
        <translation>Left feeder module not found!</translation>
    </message>
    <message>
        <source>未检测到右侧飞达模块!</source>
        <translation>Right feeder module not found!</translation>
    </message>
    <message>
        <source>初始化...</source>
        <translation>Initialising...</translation>
    </message>
    <message>
        <source>贴装头初始化...</source>
        <translation>Initialising the heads...</translation>
    </message>
    <message>
        <source>坐标初始化...</source>
        <translation>Initialising the coordinates...</translation>
    </message>
</context>
<context>
    <name>CameraChooser</name>
    <message>
        <source>相机扫描参数</source>
        <translation>Camera scan settings</translation>
    </message>
    <message>
        <source>算法: </source>
        <translation>Algorithm: </translation>
    </message>
    <message>
        <source>保存</source>
        <translation>Save</translation>
    </message>
</context>
<context>
    <name>CameraTeach</name>
    <message>
        <source>%1 的 %2 不是有效数字, 无法移动!</source>
        <translation>%2 of %1 is not a valid number, cannot move!</translation>
    </message>
</context>
<context>
    <name>ChangeNozzle</name>
    <message>
        <source>吸嘴型号相同!</source>
        <translation>The nozzle type is the same!</translation>
    </message>
    <message>
        <source>吸嘴库中没有找到指定吸嘴!</source>
        <translation>The nozzle is not in the nozzle bank!</translation>
    </message>
    <message>
        <source>吸嘴库中没有空余位置!</source>
        <translation>The nozzle bank has no free slot!</translation>
    </message>
    <message>
        <source>吸嘴型号错误!</source>
        <translation>Wrong nozzle type!</translation>
    </message>
</context>
<context>
    <name>ChooseBulkModel</name>
    <message>
        <source>散料模板</source>
        <translation>Bulk template</translation>
    </message>
</context>
<context>
    <name>CmdQueue</name>
    <message>
        <source>设备忙，指令等待超时!</source>
        <translation>Machine busy: the command timed out!</translation>
    </message>
</context>
<context>
    <name>Component</name>
    <message>
        <source>%1 (拼板 %2)</source>
        <translation>%1 (panel %2)</translation>
    </message>
</context>
<context>
    <name>ConfirmBox</name>
    <message>
        <source>message</source>
        <translation>Message</translation>
    </message>
    <message>
        <source>confirm</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>Edit</name>
    <message>
        <source>载入文件...</source>
        <translation>Loading the job file...</translation>
    </message>
    <message>
        <source>文件错误!</source>
        <translation>File error!</translation>
    </message>
</context>
<context>
    <name>EditAffine</name>
    <message>
        <source>仿射失败!</source>
        <translation>Affine correction failed!</translation>
    </message>
</context>
<context>
    <name>EditCoordinateCorrection</name>
    <message>
        <source>%1 的 %2 不是有效数字, 无法移动!</source>
        <translation>%2 of %1 is not a valid number, cannot move!</translation>
    </message>
    <message>
        <source>该元件已选择!</source>
        <translation>This component is already chosen!</translation>
    </message>
    <message>
        <source>%1 的 %2 不是有效数字, 无法校正!</source>
        <translation>%2 of %1 is not a valid number, cannot correct!</translation>
    </message>
    <message>
        <source>校正成功!</source>
        <translation>Correction done!</translation>
    </message>
    <message>
        <source>校正失败!</source>
        <translation>Correction failed!</translation>
    </message>
    <message>
        <source>%1: 偏离 %2 mm</source>
        <translation>%1: %2 mm off</translation>
    </message>
    <message>
        <source>校正失败! 以下元件的示教位置与所在拼板的整体移动相差超过 %1 mm, 请重新示教, 未作任何校正:</source>
        <translation>Correction failed! The taught positions of these components lie more than %1 mm off the move of their panel; teach them again. Nothing was corrected:</translation>
    </message>
    <message>
        <source>坐标校正</source>
        <translation>Coordinate correction</translation>
    </message>
    <message>
        <source>位号</source>
        <translation>Reference</translation>
    </message>
    <message>
        <source>拼板号</source>
        <translation>Panel no.</translation>
    </message>
    <message>
        <source>选项</source>
        <translation>Options</translation>
    </message>
    <message>
        <source>定位</source>
        <translation>Go to</translation>
    </message>
    <message>
        <source>删除</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>校正</source>
        <translation>Correct</translation>
    </message>
</context>
<context>
    <name>EditFeed</name>
    <message>
        <source>%1 的 %2 不是有效数字, 无法移动!</source>
        <translation>%2 of %1 is not a valid number, cannot move!</translation>
    </message>
    <message>
        <source>补料...</source>
        <translation>Refilling...</translation>
    </message>
</context>
<context>
    <name>EditFiducialTeachAndCapture</name>
    <message>
        <source>截图中...</source>
        <translation>Capturing...</translation>
    </message>
    <message>
        <source>截图失败!</source>
        <translation>Capture failed!</translation>
    </message>
    <message>
        <source>模板</source>
        <translation>Template</translation>
    </message>
    <message>
        <source>选项</source>
        <translation>Options</translation>
    </message>
    <message>
        <source>高级设置</source>
        <translation>Advanced</translation>
    </message>
    <message>
        <source>校正基准点</source>
        <translation>Correct fiducial</translation>
    </message>
</context>
<context>
    <name>EditFixStack</name>
    <message>
        <source>以下料栈校正失败:</source>
        <translation>These stacks could not be corrected:</translation>
    </message>
</context>
<context>
    <name>EditListTable</name>
    <message>
        <source>列表已重新读取, %1 的输入“%2”未保存, 请重新输入!</source>
        <translation>The list was read again while you typed: “%2” for %1 was not saved. Please enter it again!</translation>
    </message>
</context>
<context>
    <name>EditManualTeach</name>
    <message>
        <source>该封装不存在于封装库中!</source>
        <translation>This footprint is not in the footprint library!</translation>
    </message>
    <message>
        <source>旋转</source>
        <translation>Rotate</translation>
    </message>
</context>
<context>
    <name>EditPanelView</name>
    <message>
        <source>选择阴阳板</source>
        <translation>Choose mirrored panels</translation>
    </message>
    <message>
        <source>名称</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>阴阳</source>
        <translation>Mirrored</translation>
    </message>
    <message>
        <source>拼板确认</source>
        <translation>Confirm panel</translation>
    </message>
    <message>
        <source>整板确认</source>
        <translation>Confirm whole board</translation>
    </message>
</context>
<context>
    <name>EditPickingTest</name>
    <message>
        <source>取料测试...</source>
        <translation>Pick test...</translation>
    </message>
    <message>
        <source>没有该封装!请创建!</source>
        <translation>No such footprint! Please create it!</translation>
    </message>
    <message>
        <source>没有符合物料!</source>
        <translation>No matching material!</translation>
    </message>
    <message>
        <source>%1 的 %2 不是有效数字, 无法移动!</source>
        <translation>%2 of %1 is not a valid number, cannot move!</translation>
    </message>
</context>
<context>
    <name>EditTeachPopup</name>
    <message>
        <source>未示教, 相机未移动: 请在全局平台图上点选其位置, 或输入 X 和 Y</source>
        <translation>not taught, the camera has not moved: click its place on the global platform map, or type X and Y</translation>
    </message>
    <message>
        <source>局部</source>
        <translation>Local</translation>
    </message>
    <message>
        <source>全局</source>
        <translation>Global</translation>
    </message>
    <message>
        <source>放大</source>
        <translation>Zoom in</translation>
    </message>
    <message>
        <source>还原</source>
        <translation>Reset view</translation>
    </message>
    <message>
        <source>选择十字光标颜色</source>
        <translation>Cross-hair colour</translation>
    </message>
    <message>
        <source>默认</source>
        <translation>Default</translation>
    </message>
    <message>
        <source>白色</source>
        <translation>White</translation>
    </message>
    <message>
        <source>黑色</source>
        <translation>Black</translation>
    </message>
    <message>
        <source>红色</source>
        <translation>Red</translation>
    </message>
    <message>
        <source>蓝色</source>
        <translation>Blue</translation>
    </message>
    <message>
        <source>保存</source>
        <translation>Save</translation>
    </message>
</context>
<context>
    <name>EditUcam</name>
    <message>
        <source>校正基准点...</source>
        <translation>Correcting the fiducial...</translation>
    </message>
    <message>
        <source>校正失败!</source>
        <translation>Correction failed!</translation>
    </message>
</context>
<context>
    <name>FiducialModel</name>
    <message>
        <source>基准点模板</source>
        <translation>Fiducial template</translation>
    </message>
    <message>
        <source>名称</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>图片</source>
        <translation>Picture</translation>
    </message>
</context>
<context>
    <name>FootprintChooser</name>
    <message>
        <source>封装名</source>
        <translation>Footprint</translation>
    </message>
    <message>
        <source>物料重复,修改失败!</source>
        <translation>Material already exists: not changed!</translation>
    </message>
    <message>
        <source>新增封装</source>
        <translation>New footprint</translation>
    </message>
</context>
<context>
    <name>FootprintFields</name>
    <message>
        <source>封装名: </source>
        <translation>Footprint: </translation>
    </message>
    <message>
        <source>X尺寸: </source>
        <translation>X size: </translation>
    </message>
    <message>
        <source>Y尺寸: </source>
        <translation>Y size: </translation>
    </message>
    <message>
        <source>厚度: </source>
        <translation>Thickness: </translation>
    </message>
    <message>
        <source>偏差: </source>
        <translation>Tolerance: </translation>
    </message>
    <message>
        <source>吸嘴型号: </source>
        <translation>Nozzle types: </translation>
    </message>
    <message>
        <source>矫正方式: </source>
        <translation>Alignment: </translation>
    </message>
    <message>
        <source>3D扫描: </source>
        <translation>3D scan: </translation>
    </message>
    <message>
        <source>相机扫描: </source>
        <translation>Camera scan: </translation>
    </message>
</context>
<context>
    <name>HeadCcdScope</name>
    <message>
        <source>读取中...</source>
        <translation>Reading...</translation>
    </message>
</context>
<context>
    <name>HeadPanel</name>
    <message>
        <source>气压值:</source>
        <translation>Pressure:</translation>
    </message>
    <message>
        <source>吸气</source>
        <translation>Vacuum</translation>
    </message>
    <message>
        <source>吹气</source>
        <translation>Blow</translation>
    </message>
    <message>
        <source>旋转测试:</source>
        <translation>Rotate:</translation>
    </message>
    <message>
        <source>升降测试:</source>
        <translation>Up/down:</translation>
    </message>
</context>
<context>
    <name>InputBoxForm</name>
    <message>
        <source>Text Input</source>
        <translation>Text input</translation>
    </message>
</context>
<context>
    <name>InstallCheck</name>
    <message>
        <source>安装目录 %1 不存在</source>
        <translation>The install directory %1 does not exist</translation>
    </message>
    <message>
        <source>缺少 %1</source>
        <translation>missing %1</translation>
    </message>
    <message>
        <source>不是数据库: %1</source>
        <translation>not a database: %1</translation>
    </message>
    <message>
        <source>安装目录 %1 不完整: %2</source>
        <translation>The install directory %1 is incomplete: %2</translation>
    </message>
    <message>
        <source>工作目录 %1 无法写入: %2</source>
        <translation>The work directory %1 cannot be written: %2</translation>
    </message>
</context>
<context>
    <name>LibraryPage</name>
    <message>
        <source>搜索</source>
        <translation>Search</translation>
    </message>
    <message>
        <source>新增</source>
        <translation>Add</translation>
    </message>
    <message>
        <source>删除</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>是</source>
        <translation>Yes</translation>
    </message>
    <message>
        <source>否</source>
        <translation>No</translation>
    </message>
</context>
<context>
    <name>Locate</name>
    <message>
        <source>移动超出范围</source>
        <translation>Move out of range</translation>
    </message>
    <message>
        <source>移动目标无效: %1/%2</source>
        <translation>Invalid move target: %1/%2</translation>
    </message>
    <message>
        <source>%1 移动超出范围</source>
        <translation>%1: move out of range</translation>
    </message>
</context>
<context>
    <name>LocateChangePoint</name>
    <message>
        <source>换嘴位置无效: %1</source>
        <translation>Invalid nozzle change position: %1</translation>
    </message>
</context>
<context>
    <name>LogInfo</name>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
</context>
<context>
    <name>MaterialChooser</name>
    <message>
        <source>名称</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>搜索</source>
        <translation>Search</translation>
    </message>
</context>
<context>
    <name>ModifyNozzleType</name>
    <message>
        <source>勾选</source>
        <translation>Select</translation>
    </message>
</context>
<context>
    <name>MtInitCoordinate</name>
    <message>
        <source>坐标系统复位...</source>
        <translation>Homing the coordinate system...</translation>
    </message>
</context>
<context>
    <name>Needle</name>
    <message>
        <source>拉针异常!</source>
        <translation>Needle fault!</translation>
    </message>
</context>
<context>
    <name>NozzleTypeChooser</name>
    <message>
        <source>选项</source>
        <translation>Options</translation>
    </message>
    <message>
        <source>吸嘴型号不能为空!</source>
        <translation>Choose at least one nozzle type!</translation>
    </message>
    <message>
        <source>选择吸嘴型号</source>
        <translation>Choose nozzle types</translation>
    </message>
    <message>
        <source>吸嘴型号</source>
        <translation>Nozzle type</translation>
    </message>
    <message>
        <source>保存</source>
        <translation>Save</translation>
    </message>
</context>
<context>
    <name>PageBulkBank</name>
    <message>
        <source>名称</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>模板</source>
        <translation>Template</translation>
    </message>
    <message>
        <source>最大值</source>
        <translation>Max.</translation>
    </message>
    <message>
        <source>物料</source>
        <translation>Material</translation>
    </message>
    <message>
        <source>角度</source>
        <translation>Angle</translation>
    </message>
    <message>
        <source>缩小</source>
        <translation>Zoom out</translation>
    </message>
    <message>
        <source>放大</source>
        <translation>Zoom in</translation>
    </message>
    <message>
        <source>模板: </source>
        <translation>Template: </translation>
    </message>
    <message>
        <source>物料名: </source>
        <translation>Material: </translation>
    </message>
    <message>
        <source>最大值: </source>
        <translation>Maximum: </translation>
    </message>
    <message>
        <source>角度: </source>
        <translation>Angle: </translation>
    </message>
</context>
<context>
    <name>PageCamera</name>
    <message>
        <source>灯光(0-100)</source>
        <translation>Exposure</translation>
    </message>
</context>
<context>
    <name>PageCcdScope</name>
    <message>
        <source>吸嘴号:</source>
        <translation>Nozzle:</translation>
    </message>
    <message>
        <source>曝光值:</source>
        <translation>Exposure:</translation>
    </message>
    <message>
        <source>检测</source>
        <translation>Measure</translation>
    </message>
</context>
<context>
    <name>PageCoordinateList</name>
    <message>
        <source>导入完成, 跳过 %1 行:</source>
        <translation>Import done, %1 skipped:</translation>
    </message>
    <message>
        <source>第%1行</source>
        <translation>row %1</translation>
    </message>
    <message>
        <source>, 另有 %1 行</source>
        <translation>, and %1 more</translation>
    </message>
    <message>
        <source>导入失败!</source>
        <translation>Import failed!</translation>
    </message>
    <message>
        <source>换行失败!</source>
        <translation>Move failed!</translation>
    </message>
    <message>
        <source>添加失败!</source>
        <translation>Add failed!</translation>
    </message>
    <message>
        <source>%1 的 %2 不是有效数字, 无法移动!</source>
        <translation>%2 of %1 is not a valid number, cannot move!</translation>
    </message>
    <message>
        <source>显示:</source>
        <translation>Show:</translation>
    </message>
    <message>
        <source>人工编程</source>
        <translation>Hand-made list</translation>
    </message>
    <message>
        <source>原始坐标</source>
        <translation>Imported list</translation>
    </message>
    <message>
        <source>贴装:</source>
        <translation>Place from:</translation>
    </message>
    <message>
        <source>搜索</source>
        <translation>Search</translation>
    </message>
    <message>
        <source>1.CSV导入</source>
        <translation>1. Import CSV</translation>
    </message>
    <message>
        <source>选择层</source>
        <translation>Choose layer</translation>
    </message>
    <message>
        <source>2.选择层</source>
        <translation>2. Choose layer</translation>
    </message>
    <message>
        <source>3.模糊匹配</source>
        <translation>3. Fuzzy match</translation>
    </message>
    <message>
        <source>新增元件</source>
        <translation>New component</translation>
    </message>
    <message>
        <source>手动模式</source>
        <translation>Manual mode</translation>
    </message>
    <message>
        <source>自动模式</source>
        <translation>Automatic mode</translation>
    </message>
    <message>
        <source>向上移动</source>
        <translation>Move up</translation>
    </message>
    <message>
        <source>向下移动</source>
        <translation>Move down</translation>
    </message>
    <message>
        <source>Unused%1</source>
        <translation>Extra %1</translation>
    </message>
    <message>
        <source>定位</source>
        <translation>Go to</translation>
    </message>
    <message>
        <source>删除</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>添加</source>
        <translation>Add</translation>
    </message>
    <message>
        <source>移至首行</source>
        <translation>Move to first row</translation>
    </message>
    <message>
        <source>删除当前元件?</source>
        <translation>Delete the current component?</translation>
    </message>
    <message>
        <source>是</source>
        <translation>Yes</translation>
    </message>
    <message>
        <source>否</source>
        <translation>No</translation>
    </message>
    <message>
        <source>导入CSV文件</source>
        <translation>Import a CSV file</translation>
    </message>
</context>
<context>
    <name>PageDcamTest</name>
    <message>
        <source>下相机测试</source>
        <translation>Platform camera test</translation>
    </message>
    <message>
        <source>芯片所用贴头和气阀开关 : </source>
        <translation>Head and valve of the part: </translation>
    </message>
    <message>
        <source>贴头 : </source>
        <translation>Head: </translation>
    </message>
    <message>
        <source>吸气</source>
        <translation>Vacuum</translation>
    </message>
    <message>
        <source>吹气</source>
        <translation>Blow</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Off</translation>
    </message>
    <message>
        <source>移动到下相机处</source>
        <translation>Move to the platform camera</translation>
    </message>
    <message>
        <source>拍摄高度:</source>
        <translation>Capture height:</translation>
    </message>
    <message>
        <source>芯片厚度:</source>
        <translation>Part thickness:</translation>
    </message>
    <message>
        <source>贴头高度:</source>
        <translation>Head height:</translation>
    </message>
    <message>
        <source>上升</source>
        <translation>Up</translation>
    </message>
    <message>
        <source>下降</source>
        <translation>Down</translation>
    </message>
    <message>
        <source>下相机测试 :</source>
        <translation>Platform camera test:</translation>
    </message>
    <message>
        <source>下相机矫正方式 :</source>
        <translation>Platform camera alignment:</translation>
    </message>
    <message>
        <source>算法测试</source>
        <translation>Algorithm test</translation>
    </message>
    <message>
        <source>角度测试</source>
        <translation>Angle test</translation>
    </message>
    <message>
        <source>保存图片</source>
        <translation>Save picture</translation>
    </message>
    <message>
        <source>比例系数</source>
        <translation>Scale</translation>
    </message>
    <message>
        <source>焦距</source>
        <translation>Focus</translation>
    </message>
    <message>
        <source>打开</source>
        <translation>On</translation>
    </message>
</context>
<context>
    <name>PageDrivexy</name>
    <message>
        <source>XY复位</source>
        <translation>Home XY</translation>
    </message>
</context>
<context>
    <name>PageEditComponent</name>
    <message>
        <source>第%1行</source>
        <translation>row %1</translation>
    </message>
    <message>
        <source>%1 的 %2 不是有效数字, 无法移动!</source>
        <translation>%2 of %1 is not a valid number, cannot move!</translation>
    </message>
    <message>
        <source>添加失败!</source>
        <translation>Add failed!</translation>
    </message>
    <message>
        <source>删除失败!</source>
        <translation>Delete failed!</translation>
    </message>
    <message>
        <source>换行失败!</source>
        <translation>Move failed!</translation>
    </message>
    <message>
        <source>搜索</source>
        <translation>Search</translation>
    </message>
    <message>
        <source>新增元件</source>
        <translation>New component</translation>
    </message>
    <message>
        <source>删除元件</source>
        <translation>Delete component</translation>
    </message>
    <message>
        <source>向上移动</source>
        <translation>Move up</translation>
    </message>
    <message>
        <source>向下移动</source>
        <translation>Move down</translation>
    </message>
    <message>
        <source>指定移动</source>
        <translation>Move to row</translation>
    </message>
    <message>
        <source>高级设置</source>
        <translation>Advanced</translation>
    </message>
    <message>
        <source>位号</source>
        <translation>Reference</translation>
    </message>
    <message>
        <source>角度</source>
        <translation>Angle</translation>
    </message>
    <message>
        <source>物料</source>
        <translation>Material</translation>
    </message>
    <message>
        <source>封装</source>
        <translation>Footprint</translation>
    </message>
    <message>
        <source>跳过</source>
        <translation>Skip</translation>
    </message>
    <message>
        <source>拼板</source>
        <translation>Panel</translation>
    </message>
    <message>
        <source>料栈</source>
        <translation>Stack</translation>
    </message>
    <message>
        <source>适用吸嘴型号</source>
        <translation>Nozzle types</translation>
    </message>
    <message>
        <source>缩小</source>
        <translation>Zoom out</translation>
    </message>
    <message>
        <source>放大</source>
        <translation>Zoom in</translation>
    </message>
    <message>
        <source>手动浏览</source>
        <translation>Browse manually</translation>
    </message>
    <message>
        <source>结束浏览</source>
        <translation>End browsing</translation>
    </message>
    <message>
        <source>自动浏览</source>
        <translation>Browse automatically</translation>
    </message>
    <message>
        <source>贴头1补料</source>
        <translation>Refill head 1</translation>
    </message>
    <message>
        <source>贴头2补料</source>
        <translation>Refill head 2</translation>
    </message>
    <message>
        <source>校正</source>
        <translation>Correct</translation>
    </message>
    <message>
        <source>吸嘴型号列表</source>
        <translation>Nozzle type list</translation>
    </message>
    <message>
        <source>坐标检查修正</source>
        <translation>Check and correct coordinates</translation>
    </message>
    <message>
        <source>删除</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>移动到指定行</source>
        <translation>Move to row</translation>
    </message>
    <message>
        <source>删除当前元件?</source>
        <translation>Delete the current component?</translation>
    </message>
    <message>
        <source>是</source>
        <translation>Yes</translation>
    </message>
    <message>
        <source>否</source>
        <translation>No</translation>
    </message>
</context>
<context>
    <name>PageEditFiles</name>
    <message>
        <source>命名首尾不能有空白字符</source>
        <translation>A name cannot start or end with a blank</translation>
    </message>
    <message>
        <source>命名不能包含'. ? : *'等符合</source>
        <translation>A name cannot contain '. ? : *' or similar characters</translation>
    </message>
    <message>
        <source>创建失败!</source>
        <translation>Create failed!</translation>
    </message>
    <message>
        <source>导入成功!</source>
        <translation>Import done!</translation>
    </message>
    <message>
        <source>文件错误!</source>
        <translation>File error!</translation>
    </message>
    <message>
        <source>文件错误! 以下元件的贴装坐标或角度不是有效数字:</source>
        <translation>File error! The placement coordinates or angle of these components are not valid numbers:</translation>
    </message>
    <message>
        <source>, 另有 %1 个</source>
        <translation>, and %1 more</translation>
    </message>
    <message>
        <source>复制失败!</source>
        <translation>Copy failed!</translation>
    </message>
    <message>
        <source>删除失败!</source>
        <translation>Delete failed!</translation>
    </message>
    <message>
        <source>重命名失败!</source>
        <translation>Rename failed!</translation>
    </message>
    <message>
        <source>导出成功!</source>
        <translation>Export done!</translation>
    </message>
    <message>
        <source>导出失败!</source>
        <translation>Export failed!</translation>
    </message>
    <message>
        <source>搜索</source>
        <translation>Search</translation>
    </message>
    <message>
        <source>新建文件</source>
        <translation>New job file</translation>
    </message>
    <message>
        <source>从U盘导入</source>
        <translation>Import from USB drive</translation>
    </message>
    <message>
        <source>新建文件与坐标导入</source>
        <translation>New job file and coordinate import</translation>
    </message>
    <message>
        <source>文件名</source>
        <translation>File name</translation>
    </message>
    <message>
        <source>修改时间</source>
        <translation>Modified</translation>
    </message>
    <message>
        <source>创建时间</source>
        <translation>Created</translation>
    </message>
    <message>
        <source>编辑</source>
        <translation>Edit</translation>
    </message>
    <message>
        <source>生产</source>
        <translation>Production</translation>
    </message>
    <message>
        <source>复制</source>
        <translation>Copy</translation>
    </message>
    <message>
        <source>删除</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>重命名</source>
        <translation>Rename</translation>
    </message>
    <message>
        <source>导出到U盘</source>
        <translation>Export to USB drive</translation>
    </message>
    <message>
        <source>删除该文件?</source>
        <translation>Delete this job file?</translation>
    </message>
    <message>
        <source>是</source>
        <translation>Yes</translation>
    </message>
    <message>
        <source>否</source>
        <translation>No</translation>
    </message>
</context>
<context>
    <name>PageEditForm</name>
    <message>
        <source>文件列表</source>
        <translation>Job files</translation>
    </message>
    <message>
        <source>坐标导入</source>
        <translation>Coordinate import</translation>
    </message>
    <message>
        <source>基板设置</source>
        <translation>Board settings</translation>
    </message>
    <message>
        <source>物料设置</source>
        <translation>Material settings</translation>
    </message>
    <message>
        <source>坐标列表</source>
        <translation>Coordinate list</translation>
    </message>
    <message>
        <source>生产</source>
        <translation>Production</translation>
    </message>
    <message>
        <source> 当前文件:</source>
        <translation> Current file: </translation>
    </message>
    <message>
        <source>保存</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>返回文件列表</source>
        <translation>Back to job files</translation>
    </message>
    <message>
        <source>进入工作模式</source>
        <translation>Production mode</translation>
    </message>
    <message>
        <source>进入编辑模式</source>
        <translation>Edit mode</translation>
    </message>
</context>
<context>
    <name>PageFootprintLib</name>
    <message>
        <source>删除当前封装?</source>
        <translation>Delete the current footprint?</translation>
    </message>
    <message>
        <source>封装名</source>
        <translation>Footprint</translation>
    </message>
    <message>
        <source>X尺寸</source>
        <translation>X size</translation>
    </message>
    <message>
        <source>Y尺寸</source>
        <translation>Y size</translation>
    </message>
    <message>
        <source>厚度</source>
        <translation>Thickness</translation>
    </message>
    <message>
        <source>偏差</source>
        <translation>Tolerance</translation>
    </message>
    <message>
        <source>适用吸嘴型号</source>
        <translation>Nozzle types</translation>
    </message>
    <message>
        <source>校正方式</source>
        <translation>Alignment</translation>
    </message>
    <message>
        <source>3D扫描</source>
        <translation>3D scan</translation>
    </message>
    <message>
        <source>相机扫描</source>
        <translation>Camera scan</translation>
    </message>
    <message>
        <source>拉针速度</source>
        <translation>Needle speed</translation>
    </message>
    <message>
        <source>剥料力矩</source>
        <translation>Peel torque</translation>
    </message>
    <message>
        <source>拉针前进补偿</source>
        <translation>Needle forward offset</translation>
    </message>
    <message>
        <source>拉针回退补偿</source>
        <translation>Needle return offset</translation>
    </message>
    <message>
        <source>修改吸嘴型号</source>
        <translation>Change nozzle types</translation>
    </message>
    <message>
        <source>修改3D扫描参数</source>
        <translation>Change 3D scan settings</translation>
    </message>
    <message>
        <source>修改相机参数</source>
        <translation>Change camera settings</translation>
    </message>
    <message>
        <source>添加失败!</source>
        <translation>Add failed!</translation>
    </message>
    <message>
        <source>已有物料使用该封装,无法删除!</source>
        <translation>Materials use this footprint: it cannot be deleted!</translation>
    </message>
</context>
<context>
    <name>PageHead</name>
    <message>
        <source>贴头1</source>
        <translation>Head 1</translation>
    </message>
    <message>
        <source>贴头2</source>
        <translation>Head 2</translation>
    </message>
    <message>
        <source>拉针测试 :</source>
        <translation>Needle test:</translation>
    </message>
    <message>
        <source>贴头复位</source>
        <translation>Home heads</translation>
    </message>
    <message>
        <source>更换吸嘴</source>
        <translation>Change nozzle</translation>
    </message>
</context>
<context>
    <name>PageHeadTest</name>
    <message>
        <source>XY轴、相机老化测试</source>
        <translation>XY axis and camera burn-in test</translation>
    </message>
    <message>
        <source>XY轴老化, 按键功能：</source>
        <translation>XY burn-in, keys:</translation>
    </message>
    <message>
        <source>1.X轴随机移动;</source>
        <translation>1. X axis random moves;</translation>
    </message>
    <message>
        <source>2.Y轴随机移动;</source>
        <translation>2. Y axis random moves;</translation>
    </message>
    <message>
        <source>3.XY随机移动;</source>
        <translation>3. XY random moves;</translation>
    </message>
    <message>
        <source>4.暂停;</source>
        <translation>4. Pause;</translation>
    </message>
    <message>
        <source>5.贴头复位;</source>
        <translation>5. Home heads;</translation>
    </message>
    <message>
        <source>X轴随机移动</source>
        <translation>Random X</translation>
    </message>
    <message>
        <source>Y轴随机移动</source>
        <translation>Random Y</translation>
    </message>
    <message>
        <source>XY随机移动</source>
        <translation>Random XY</translation>
    </message>
    <message>
        <source>暂停</source>
        <translation>Pause</translation>
    </message>
    <message>
        <source>贴头复位</source>
        <translation>Home heads</translation>
    </message>
    <message>
        <source>拨料器老化测试</source>
        <translation>Feeder burn-in test</translation>
    </message>
    <message>
        <source>启动</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>上相机 : </source>
        <translation>Top camera: </translation>
    </message>
    <message>
        <source>下相机 : </source>
        <translation>Platform camera: </translation>
    </message>
    <message>
        <source>打开</source>
        <translation>On</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Off</translation>
    </message>
    <message>
        <source>贴头1 :</source>
        <translation>Head 1:</translation>
    </message>
    <message>
        <source>贴头2 :</source>
        <translation>Head 2:</translation>
    </message>
    <message>
        <source>高度</source>
        <translation>Height</translation>
    </message>
    <message>
        <source>角度</source>
        <translation>Angle</translation>
    </message>
    <message>
        <source>复位</source>
        <translation>Home</translation>
    </message>
    <message>
        <source>拉针 :</source>
        <translation>Needle:</translation>
    </message>
</context>
<context>
    <name>PageLampTest</name>
    <message>
        <source>三色灯测试</source>
        <translation>Tower lamp test</translation>
    </message>
    <message>
        <source>单击相应的按钮,三色灯显示相应的颜色</source>
        <translation>Click a button to light the tower lamp in that colour</translation>
    </message>
    <message>
        <source>红</source>
        <translation>Red</translation>
    </message>
    <message>
        <source>黄</source>
        <translation>Yellow</translation>
    </message>
    <message>
        <source>绿</source>
        <translation>Green</translation>
    </message>
</context>
<context>
    <name>PageLibrarysForm</name>
    <message>
        <source>物料库</source>
        <translation>Material library</translation>
    </message>
    <message>
        <source>封装库</source>
        <translation>Footprint library</translation>
    </message>
    <message>
        <source>吸嘴库</source>
        <translation>Nozzle library</translation>
    </message>
    <message>
        <source>更新成功!请重启!</source>
        <translation>Updated! Please restart!</translation>
    </message>
    <message>
        <source>更新失败!</source>
        <translation>Update failed!</translation>
    </message>
    <message>
        <source>导出成功!</source>
        <translation>Export done!</translation>
    </message>
    <message>
        <source>导出失败!</source>
        <translation>Export failed!</translation>
    </message>
    <message>
        <source>更新库</source>
        <translation>Update libraries</translation>
    </message>
    <message>
        <source>导出库</source>
        <translation>Export libraries</translation>
    </message>
</context>
<context>
    <name>PageLinearEncoder</name>
    <message>
        <source>名称</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>比例系数 :</source>
        <translation>Scale:</translation>
    </message>
</context>
<context>
    <name>PageLogInfoForm</name>
    <message>
        <source>生产日志</source>
        <translation>Production log</translation>
    </message>
    <message>
        <source>更新日志</source>
        <translation>Update notes</translation>
    </message>
</context>
<context>
    <name>PageManualForm</name>
    <message>
        <source>贴装头</source>
        <translation>Head</translation>
    </message>
    <message>
        <source>上相机</source>
        <translation>Top camera</translation>
    </message>
    <message>
        <source>下相机</source>
        <translation>Platform camera</translation>
    </message>
    <message>
        <source>剥料器</source>
        <translation>Peeler</translation>
    </message>
    <message>
        <source>XY驱动</source>
        <translation>XY drive</translation>
    </message>
</context>
<context>
    <name>PageMaterielLib</name>
    <message>
        <source>删除当前物料?</source>
        <translation>Delete the current material?</translation>
    </message>
    <message>
        <source>添加新物料</source>
        <translation>Add new material</translation>
    </message>
    <message>
        <source>物料名</source>
        <translation>Material</translation>
    </message>
    <message>
        <source>封装名</source>
        <translation>Footprint</translation>
    </message>
    <message>
        <source>料栈</source>
        <translation>Stack</translation>
    </message>
    <message>
        <source>进給量</source>
        <translation>Feed step</translation>
    </message>
    <message>
        <source>取料高度</source>
        <translation>Pick height</translation>
    </message>
    <message>
        <source>贴料高度偏量</source>
        <translation>Place offset</translation>
    </message>
    <message>
        <source>物料信息</source>
        <translation>Info</translation>
    </message>
    <message>
        <source>移动速度</source>
        <translation>Move speed</translation>
    </message>
    <message>
        <source>精度模式</source>
        <translation>Accuracy mode</translation>
    </message>
    <message>
        <source>取料延时</source>
        <translation>Pick delay</translation>
    </message>
    <message>
        <source>贴料延时</source>
        <translation>Place delay</translation>
    </message>
    <message>
        <source>取料速度</source>
        <translation>Pick speed</translation>
    </message>
    <message>
        <source>贴料速度</source>
        <translation>Place speed</translation>
    </message>
    <message>
        <source>持料高度</source>
        <translation>Carry height</translation>
    </message>
    <message>
        <source>重取次数</source>
        <translation>Pick retries</translation>
    </message>
    <message>
        <source>修改封装</source>
        <translation>Change footprint</translation>
    </message>
    <message>
        <source>修改料栈</source>
        <translation>Change stack</translation>
    </message>
    <message>
        <source>修改进给量</source>
        <translation>Change feed step</translation>
    </message>
    <message>
        <source>修改精度模式</source>
        <translation>Change accuracy mode</translation>
    </message>
    <message>
        <source>物料库中录入封装</source>
        <translation>Entering footprints in the material library</translation>
    </message>
</context>
<context>
    <name>PageNewEditMaterial</name>
    <message>
        <source>物料设置界面介绍</source>
        <translation>The material settings page</translation>
    </message>
    <message>
        <source>设置物料参数</source>
        <translation>Setting material parameters</translation>
    </message>
    <message>
        <source>修改失败!</source>
        <translation>Change failed!</translation>
    </message>
    <message>
        <source>没有该封装!</source>
        <translation>No such footprint!</translation>
    </message>
    <message>
        <source>全部料栈</source>
        <translation>All stacks</translation>
    </message>
    <message>
        <source>左侧料栈</source>
        <translation>Left stacks</translation>
    </message>
    <message>
        <source>右侧料栈</source>
        <translation>Right stacks</translation>
    </message>
    <message>
        <source>震动飞达</source>
        <translation>Vibration feeder</translation>
    </message>
    <message>
        <source>托盘料栈</source>
        <translation>Tray</translation>
    </message>
    <message>
        <source>散料托盘</source>
        <translation>Bulk tray</translation>
    </message>
    <message>
        <source>物料名</source>
        <translation>Material</translation>
    </message>
    <message>
        <source>封装名</source>
        <translation>Footprint</translation>
    </message>
    <message>
        <source>料栈</source>
        <translation>Stack</translation>
    </message>
    <message>
        <source>高级设置</source>
        <translation>Advanced</translation>
    </message>
    <message>
        <source>数据同步</source>
        <translation>Data sync</translation>
    </message>
    <message>
        <source>精度模式</source>
        <translation>Accuracy</translation>
    </message>
    <message>
        <source>进給量</source>
        <translation>Feed step</translation>
    </message>
    <message>
        <source>跳过</source>
        <translation>Skip</translation>
    </message>
    <message>
        <source>取料速度</source>
        <translation>Pick speed</translation>
    </message>
    <message>
        <source>贴料速度</source>
        <translation>Place speed</translation>
    </message>
    <message>
        <source>移动速度</source>
        <translation>Move speed</translation>
    </message>
    <message>
        <source>拉针设置</source>
        <translation>Needle settings</translation>
    </message>
    <message>
        <source>进料速度</source>
        <translation>Feed speed</translation>
    </message>
    <message>
        <source>剥料力矩</source>
        <translation>Peel torque</translation>
    </message>
    <message>
        <source>前进补偿</source>
        <translation>Forward offset</translation>
    </message>
    <message>
        <source>回退补偿</source>
        <translation>Return offset</translation>
    </message>
    <message>
        <source>取料测试</source>
        <translation>Pick test</translation>
    </message>
    <message>
        <source>跳转吸嘴界面</source>
        <translation>Go to nozzles</translation>
    </message>
    <message>
        <source>吸嘴</source>
        <translation>Nozzle</translation>
    </message>
    <message>
        <source>取料</source>
        <translation>Pick</translation>
    </message>
    <message>
        <source>贴头1: </source>
        <translation>Head 1: </translation>
    </message>
    <message>
        <source>贴头2: </source>
        <translation>Head 2: </translation>
    </message>
    <message>
        <source>修改封装</source>
        <translation>Change footprint</translation>
    </message>
    <message>
        <source>修改封装参数</source>
        <translation>Change footprint settings</translation>
    </message>
    <message>
        <source>添加新物料</source>
        <translation>Add new material</translation>
    </message>
    <message>
        <source>修改料栈</source>
        <translation>Change stack</translation>
    </message>
    <message>
        <source>同步到其他物料</source>
        <translation>Copy to other materials</translation>
    </message>
    <message>
        <source>校正料栈</source>
        <translation>Correct stack</translation>
    </message>
    <message>
        <source>校正所有料栈</source>
        <translation>Correct all stacks</translation>
    </message>
</context>
<context>
    <name>PageNewEditPcb</name>
    <message>
        <source>尚未生成拼板, 未新增基准点: 请先按 “%1”!</source>
        <translation>No panels made yet, no fiducial added: press “%1” first!</translation>
    </message>
    <message>
        <source>未选择拼板, 未新增基准点: 请先点选拼板号!</source>
        <translation>No panel chosen, no fiducial added: click a panel number first!</translation>
    </message>
    <message>
        <source>添加失败!</source>
        <translation>Add failed!</translation>
    </message>
    <message>
        <source>基准点不能少2个!</source>
        <translation>At least 2 fiducials are needed!</translation>
    </message>
    <message>
        <source>请选择基准点!</source>
        <translation>Please choose a fiducial!</translation>
    </message>
    <message>
        <source>删除失败!</source>
        <translation>Delete failed!</translation>
    </message>
    <message>
        <source>基准点 </source>
        <translation>Fiducial </translation>
    </message>
    <message>
        <source>设置基准点位置</source>
        <translation>Set fiducial position</translation>
    </message>
    <message>
        <source>生成中...</source>
        <translation>Generating...</translation>
    </message>
    <message>
        <source>拼板首器件已由 %1 变为 %2, 请重新示教!</source>
        <translation>The first component was %1 when the panels were taught and is now %2: teach the panels again!</translation>
    </message>
    <message>
        <source>生成完成!</source>
        <translation>Generated!</translation>
    </message>
    <message>
        <source>生成失败!</source>
        <translation>Generating failed!</translation>
    </message>
    <message>
        <source>锁定</source>
        <translation>Lock</translation>
    </message>
    <message>
        <source>1.基板信息设置</source>
        <translation>1. Board information</translation>
    </message>
    <message>
        <source>基板厚度: </source>
        <translation>Board thickness: </translation>
    </message>
    <message>
        <source>PCB角度: </source>
        <translation>Board angle: </translation>
    </message>
    <message>
        <source>基板左下角坐标: </source>
        <translation>Board lower-left corner: </translation>
    </message>
    <message>
        <source>设置左下角坐标</source>
        <translation>Set lower-left corner</translation>
    </message>
    <message>
        <source>基板右下角坐标: </source>
        <translation>Board lower-right corner: </translation>
    </message>
    <message>
        <source>设置右下角坐标</source>
        <translation>Set lower-right corner</translation>
    </message>
    <message>
        <source>基板类型: </source>
        <translation>Board type: </translation>
    </message>
    <message>
        <source>整板</source>
        <translation>Whole board</translation>
    </message>
    <message>
        <source>拼板</source>
        <translation>Panel</translation>
    </message>
    <message>
        <source>2.基准点设置</source>
        <translation>2. Fiducials</translation>
    </message>
    <message>
        <source>基准点类型: </source>
        <translation>Fiducial type: </translation>
    </message>
    <message>
        <source>PCB基准点</source>
        <translation>Board fiducials</translation>
    </message>
    <message>
        <source>拼板基准点</source>
        <translation>Panel fiducials</translation>
    </message>
    <message>
        <source>无基准点</source>
        <translation>No fiducials</translation>
    </message>
    <message>
        <source>新增</source>
        <translation>Add</translation>
    </message>
    <message>
        <source>删除</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>仿射</source>
        <translation>Affine</translation>
    </message>
    <message>
        <source>名称</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>单元</source>
        <translation>Panel</translation>
    </message>
    <message>
        <source>序号</source>
        <translation>No.</translation>
    </message>
    <message>
        <source>3.拼板设置</source>
        <translation>3. Panels</translation>
    </message>
    <message>
        <source>首器件位号为 </source>
        <translation>First component's reference: </translation>
    </message>
    <message>
        <source>行 : </source>
        <translation>Rows: </translation>
    </message>
    <message>
        <source>列 : </source>
        <translation>Columns: </translation>
    </message>
    <message>
        <source>左上角: </source>
        <translation>Upper left: </translation>
    </message>
    <message>
        <source>左上角 : </source>
        <translation>Upper left: </translation>
    </message>
    <message>
        <source>设置左上角首器件坐标</source>
        <translation>Set upper-left first component</translation>
    </message>
    <message>
        <source>左下角: </source>
        <translation>Lower left: </translation>
    </message>
    <message>
        <source>左下角 : </source>
        <translation>Lower left: </translation>
    </message>
    <message>
        <source>设置左下角首器件坐标</source>
        <translation>Set lower-left first component</translation>
    </message>
    <message>
        <source>右下角: </source>
        <translation>Lower right: </translation>
    </message>
    <message>
        <source>右下角 : </source>
        <translation>Lower right: </translation>
    </message>
    <message>
        <source>设置右下角首器件坐标</source>
        <translation>Set lower-right first component</translation>
    </message>
    <message>
        <source>拼板号</source>
        <translation>Panel no.</translation>
    </message>
    <message>
        <source>角度</source>
        <translation>Angle</translation>
    </message>
    <message>
        <source>跳过</source>
        <translation>Skip</translation>
    </message>
    <message>
        <source>拼板 </source>
        <translation>Panel </translation>
    </message>
    <message>
        <source>设置首器件</source>
        <translation>Set first component</translation>
    </message>
    <message>
        <source>拼板或基板原点在生成坐标后已更改, 请按 “%1”, 选 “%2”, 再按 “%3”!</source>
        <translation>The panels or the board origin changed after the coordinates were generated: press "%1", answer "%2", then press "%3"!</translation>
    </message>
    <message>
        <source>拼板或基板原点在生成坐标后已更改, 请按 “%1”!</source>
        <translation>The panels or the board origin changed after the coordinates were generated: press "%1"!</translation>
    </message>
    <message>
        <source>以下拼板没有元件: %1. 若要贴装这些拼板, 请按 “%2”, 选 “%3”, 再按 “%4”; 否则请勾选其 “%5”!</source>
        <translation>These panels have no components: %1. To place them, press "%2", answer "%3", then press "%4"; otherwise tick their "%5"!</translation>
    </message>
    <message>
        <source>拼板 %1</source>
        <translation>panel %1</translation>
    </message>
    <message>
        <source>生成坐标</source>
        <translation>Generate coordinates</translation>
    </message>
    <message>
        <source>删除坐标</source>
        <translation>Delete coordinates</translation>
    </message>
    <message>
        <source>拼板生成</source>
        <translation>Generate panels</translation>
    </message>
    <message>
        <source>整板生成</source>
        <translation>Generate whole board</translation>
    </message>
    <message>
        <source>基板设置</source>
        <translation>Board settings</translation>
    </message>
    <message>
        <source>删除当前基准点?</source>
        <translation>Delete the current fiducial?</translation>
    </message>
    <message>
        <source>是</source>
        <translation>Yes</translation>
    </message>
    <message>
        <source>否</source>
        <translation>No</translation>
    </message>
    <message>
        <source>删除生成的坐标?</source>
        <translation>Delete the generated coordinates?</translation>
    </message>
</context>
<context>
    <name>PageNozzleBankTest</name>
    <message>
        <source>吸嘴库测试</source>
        <translation>Nozzle bank test</translation>
    </message>
    <message>
        <source>选择贴装头 :</source>
        <translation>Head:</translation>
    </message>
    <message>
        <source>更换吸嘴型号 :</source>
        <translation>Change to nozzle type:</translation>
    </message>
    <message>
        <source>更换吸嘴</source>
        <translation>Change nozzle</translation>
    </message>
    <message>
        <source>扫描</source>
        <translation>Scan</translation>
    </message>
</context>
<context>
    <name>PageNozzleLib</name>
    <message>
        <source>删除当前吸嘴?</source>
        <translation>Delete the current nozzle?</translation>
    </message>
    <message>
        <source>吸嘴型号</source>
        <translation>Nozzle type</translation>
    </message>
    <message>
        <source>吸嘴外径</source>
        <translation>Nozzle outer diameter</translation>
    </message>
    <message>
        <source>吸嘴外径偏差</source>
        <translation>Outer diameter tolerance</translation>
    </message>
    <message>
        <source>添加失败!</source>
        <translation>Add failed!</translation>
    </message>
</context>
<context>
    <name>PagePeel</name>
    <message>
        <source>左料站</source>
        <translation>Left stacks</translation>
    </message>
    <message>
        <source>右料站</source>
        <translation>Right stacks</translation>
    </message>
    <message>
        <source>剥料</source>
        <translation>Peel</translation>
    </message>
</context>
<context>
    <name>PagePickPlaceTest</name>
    <message>
        <source>取料高度范围请设置在±40内!</source>
        <translation>Set the pick height within ±40!</translation>
    </message>
    <message>
        <source>持料高度范围请设置在±40内!</source>
        <translation>Set the carry height within ±40!</translation>
    </message>
    <message>
        <source>贴料高度范围请设置在±40内!</source>
        <translation>Set the place height within ±40!</translation>
    </message>
    <message>
        <source>视觉机械手</source>
        <translation>Vision pick and place</translation>
    </message>
    <message>
        <source>还原</source>
        <translation>Reset view</translation>
    </message>
    <message>
        <source>全屏</source>
        <translation>Full screen</translation>
    </message>
    <message>
        <source>打开</source>
        <translation>On</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Off</translation>
    </message>
    <message>
        <source>选择贴装头:</source>
        <translation>Head:</translation>
    </message>
    <message>
        <source>矫正方式:</source>
        <translation>Alignment:</translation>
    </message>
    <message>
        <source>CCD矫正方式:</source>
        <translation>CCD alignment:</translation>
    </message>
    <message>
        <source>下相机矫正方式:</source>
        <translation>Platform camera alignment:</translation>
    </message>
    <message>
        <source>扫描高度:</source>
        <translation>Scan height:</translation>
    </message>
    <message>
        <source>扫描范围:</source>
        <translation>Scan range:</translation>
    </message>
    <message>
        <source>算法:</source>
        <translation>Algorithm:</translation>
    </message>
    <message>
        <source>目标角度:</source>
        <translation>Target angle:</translation>
    </message>
    <message>
        <source>持料高度:</source>
        <translation>Carry height:</translation>
    </message>
    <message>
        <source>取料高度:</source>
        <translation>Pick height:</translation>
    </message>
    <message>
        <source>贴料高度:</source>
        <translation>Place height:</translation>
    </message>
    <message>
        <source>取料速度:</source>
        <translation>Pick speed:</translation>
    </message>
    <message>
        <source>移动速度:</source>
        <translation>Move speed:</translation>
    </message>
    <message>
        <source>贴料速度:</source>
        <translation>Place speed:</translation>
    </message>
    <message>
        <source>取料</source>
        <translation>Pick</translation>
    </message>
    <message>
        <source>贴料</source>
        <translation>Place</translation>
    </message>
    <message>
        <source>贴头复位</source>
        <translation>Home heads</translation>
    </message>
    <message>
        <source>更换吸嘴</source>
        <translation>Change nozzle</translation>
    </message>
    <message>
        <source>贴头升降:</source>
        <translation>Up/down:</translation>
    </message>
</context>
<context>
    <name>PagePlacementHead</name>
    <message>
        <source>上相机设置:</source>
        <translation>Top camera:</translation>
    </message>
</context>
<context>
    <name>PagePlatform</name>
    <message>
        <source>下相机设置:</source>
        <translation>Platform camera:</translation>
    </message>
</context>
<context>
    <name>PagePoints</name>
    <message>
        <source>上相机设置:</source>
        <translation>Top camera:</translation>
    </message>
    <message>
        <source>曝光值 :</source>
        <translation>Exposure:</translation>
    </message>
    <message>
        <source>焦距 :</source>
        <translation>Focus:</translation>
    </message>
    <message>
        <source>比例系数 :</source>
        <translation>Scale:</translation>
    </message>
    <message>
        <source>设备名称 :</source>
        <translation>Device:</translation>
    </message>
    <message>
        <source>名称</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>缩小</source>
        <translation>Zoom out</translation>
    </message>
    <message>
        <source>放大</source>
        <translation>Zoom in</translation>
    </message>
    <message>
        <source>吸嘴留痕</source>
        <translation>Nozzle mark</translation>
    </message>
    <message>
        <source>打开</source>
        <translation>Show</translation>
    </message>
    <message>
        <source>应用生效</source>
        <translation>Apply</translation>
    </message>
</context>
<context>
    <name>PageSettingForm</name>
    <message>
        <source>光栅参数</source>
        <translation>Linear encoder</translation>
    </message>
    <message>
        <source>贴装头参数</source>
        <translation>Head settings</translation>
    </message>
    <message>
        <source>平台参数</source>
        <translation>Platform</translation>
    </message>
    <message>
        <source>左料栈</source>
        <translation>Left stacks</translation>
    </message>
    <message>
        <source>右料栈</source>
        <translation>Right stacks</translation>
    </message>
    <message>
        <source>震动飞达</source>
        <translation>Vibration feeder</translation>
    </message>
    <message>
        <source>托盘</source>
        <translation>Tray</translation>
    </message>
    <message>
        <source>散料托盘</source>
        <translation>Bulk tray</translation>
    </message>
    <message>
        <source>系统设置</source>
        <translation>System</translation>
    </message>
    <message>
        <source>更新系统...</source>
        <translation>Updating the system...</translation>
    </message>
    <message>
        <source>修改失败!</source>
        <translation>Change failed!</translation>
    </message>
    <message>
        <source>SN码设置完成!</source>
        <translation>Serial number set!</translation>
    </message>
    <message>
        <source>更新成功!请重启!</source>
        <translation>Updated! Please restart!</translation>
    </message>
    <message>
        <source>更新失败!</source>
        <translation>Update failed!</translation>
    </message>
    <message>
        <source>已解锁</source>
        <translation>Unlocked</translation>
    </message>
    <message>
        <source>已锁定</source>
        <translation>Locked</translation>
    </message>
    <message>
        <source>系统升级</source>
        <translation>System update</translation>
    </message>
    <message>
        <source>更新</source>
        <translation>Update</translation>
    </message>
</context>
<context>
    <name>PageStackBank</name>
    <message>
        <source>%1 的 %2 不是有效数字, 无法移动!</source>
        <translation>%2 of %1 is not a valid number, cannot move!</translation>
    </message>
    <message>
        <source>保存成功!</source>
        <translation>Saved!</translation>
    </message>
    <message>
        <source>保存失败!</source>
        <translation>Save failed!</translation>
    </message>
    <message>
        <source>库名重复,修改失败!</source>
        <translation>Bank name exists: not changed!</translation>
    </message>
    <message>
        <source>修改失败!</source>
        <translation>Change failed!</translation>
    </message>
    <message>
        <source>左右料栈库名称相同,请修改!</source>
        <translation>Left and right stack banks have the same name: please change it!</translation>
    </message>
    <message>
        <source>库名重复,创建失败!</source>
        <translation>Bank name exists: not created!</translation>
    </message>
    <message>
        <source>创建失败!</source>
        <translation>Create failed!</translation>
    </message>
    <message>
        <source>创建成功!</source>
        <translation>Created!</translation>
    </message>
    <message>
        <source>删除失败!</source>
        <translation>Delete failed!</translation>
    </message>
    <message>
        <source>删除成功,请确保左右料栈正确!</source>
        <translation>Deleted: make sure the left and right stacks are right!</translation>
    </message>
    <message>
        <source>左侧料栈: </source>
        <translation>Left stacks: </translation>
    </message>
    <message>
        <source>右侧料栈: </source>
        <translation>Right stacks: </translation>
    </message>
    <message>
        <source>保存</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>替换</source>
        <translation>Replace</translation>
    </message>
    <message>
        <source>新建</source>
        <translation>New</translation>
    </message>
    <message>
        <source>删除</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>料栈名</source>
        <translation>Stack</translation>
    </message>
    <message>
        <source>料栈坐标X</source>
        <translation>Stack X</translation>
    </message>
    <message>
        <source>料栈坐标Y</source>
        <translation>Stack Y</translation>
    </message>
    <message>
        <source>拉针坐标X</source>
        <translation>Needle X</translation>
    </message>
    <message>
        <source>拉针坐标Y</source>
        <translation>Needle Y</translation>
    </message>
    <message>
        <source>拉针</source>
        <translation>Needle</translation>
    </message>
    <message>
        <source>料栈</source>
        <translation>Stack</translation>
    </message>
    <message>
        <source>切换</source>
        <translation>Switch</translation>
    </message>
    <message>
        <source>进料</source>
        <translation>Feed</translation>
    </message>
    <message>
        <source>自动校正</source>
        <translation>Auto correct</translation>
    </message>
    <message>
        <source>自动校准</source>
        <translation>Auto calibrate</translation>
    </message>
</context>
<context>
    <name>PageSystemOptions</name>
    <message>
        <source>基础高度</source>
        <translation>Base heights</translation>
    </message>
    <message>
        <source>取料高度 :</source>
        <translation>Pick height:</translation>
    </message>
    <message>
        <source>贴料高度 :</source>
        <translation>Place height:</translation>
    </message>
    <message>
        <source>拍摄高度 :</source>
        <translation>Capture height:</translation>
    </message>
    <message>
        <source>相机角度</source>
        <translation>Camera angles</translation>
    </message>
    <message>
        <source>上相机角度 :</source>
        <translation>Top camera:</translation>
    </message>
    <message>
        <source>下相机角度 :</source>
        <translation>Platform camera:</translation>
    </message>
    <message>
        <source>移动速度</source>
        <translation>Move speed</translation>
    </message>
    <message>
        <source>速度 :</source>
        <translation>Speed:</translation>
    </message>
    <message>
        <source>下相机ROI</source>
        <translation>Platform camera ROI</translation>
    </message>
    <message>
        <source>ROI X :</source>
        <translation>ROI X:</translation>
    </message>
    <message>
        <source>ROI Y :</source>
        <translation>ROI Y:</translation>
    </message>
    <message>
        <source>ROI半径 :</source>
        <translation>ROI radius:</translation>
    </message>
    <message>
        <source>拉针</source>
        <translation>Needle</translation>
    </message>
    <message>
        <source>拉针高度 :</source>
        <translation>Needle height:</translation>
    </message>
    <message>
        <source>贴头使能</source>
        <translation>Heads enabled</translation>
    </message>
    <message>
        <source>贴头1 :</source>
        <translation>Head 1:</translation>
    </message>
    <message>
        <source>贴头2 :</source>
        <translation>Head 2:</translation>
    </message>
    <message>
        <source>连续进料2次 :</source>
        <translation>Feed twice:</translation>
    </message>
    <message>
        <source>打开</source>
        <translation>On</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Off</translation>
    </message>
    <message>
        <source>日志</source>
        <translation>Log</translation>
    </message>
    <message>
        <source>写入 :</source>
        <translation>Write:</translation>
    </message>
    <message>
        <source>贴头1:</source>
        <translation>Head 1:</translation>
    </message>
    <message>
        <source>贴头2:</source>
        <translation>Head 2:</translation>
    </message>
    <message>
        <source>库%1:</source>
        <translation>Slot %1:</translation>
    </message>
    <message>
        <source>原点校正</source>
        <translation>Origin correction</translation>
    </message>
    <message>
        <source>选项 :</source>
        <translation>Option:</translation>
    </message>
    <message>
        <source>不校正</source>
        <translation>No correction</translation>
    </message>
    <message>
        <source>整板校正</source>
        <translation>Whole board</translation>
    </message>
    <message>
        <source>拼板校正</source>
        <translation>Each panel</translation>
    </message>
    <message>
        <source>贴装头吸嘴 :</source>
        <translation>Nozzles on heads:</translation>
    </message>
    <message>
        <source>吸嘴库 :</source>
        <translation>Nozzle bank:</translation>
    </message>
    <message>
        <source>提示: 吸嘴库需保留1个库为空</source>
        <translation>Note: keep one nozzle bank slot empty</translation>
    </message>
    <message>
        <source>提示: Shift按键切换输入法</source>
        <translation>Note: Shift switches the input method</translation>
    </message>
    <message>
        <source>查看日志</source>
        <translation>View log</translation>
    </message>
    <message>
        <source>保存</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>保存当前信息?</source>
        <translation>Save the current settings?</translation>
    </message>
    <message>
        <source>是</source>
        <translation>Yes</translation>
    </message>
    <message>
        <source>否</source>
        <translation>No</translation>
    </message>
</context>
<context>
    <name>PageToolsForm</name>
    <message>
        <source>CCD</source>
        <translation>CCD</translation>
    </message>
    <message>
        <source>上相机测试</source>
        <translation>Top camera test</translation>
    </message>
    <message>
        <source>下相机测试</source>
        <translation>Platform camera test</translation>
    </message>
    <message>
        <source>三色灯测试</source>
        <translation>Tower lamp test</translation>
    </message>
    <message>
        <source>贴装头测试</source>
        <translation>Head test</translation>
    </message>
    <message>
        <source>吸嘴库测试</source>
        <translation>Nozzle bank test</translation>
    </message>
    <message>
        <source>视觉机械手</source>
        <translation>Vision pick and place</translation>
    </message>
</context>
<context>
    <name>PageTray</name>
    <message>
        <source>料栈名</source>
        <translation>Stack</translation>
    </message>
    <message>
        <source>左上角第一点坐标X</source>
        <translation>UL1 X</translation>
    </message>
    <message>
        <source>左上角第一点坐标Y</source>
        <translation>UL1 Y</translation>
    </message>
    <message>
        <source>左上角第二点坐标X</source>
        <translation>UL2 X</translation>
    </message>
    <message>
        <source>左上角第二点坐标Y</source>
        <translation>UL2 Y</translation>
    </message>
    <message>
        <source>右下角第一点坐标X</source>
        <translation>LR1 X</translation>
    </message>
    <message>
        <source>右下角第一点坐标Y</source>
        <translation>LR1 Y</translation>
    </message>
    <message>
        <source>右下角第二点坐标X</source>
        <translation>LR2 X</translation>
    </message>
    <message>
        <source>右下角第二点坐标Y</source>
        <translation>LR2 Y</translation>
    </message>
    <message>
        <source>列</source>
        <translation>Cols</translation>
    </message>
    <message>
        <source>行</source>
        <translation>Rows</translation>
    </message>
    <message>
        <source>角度</source>
        <translation>Rot.</translation>
    </message>
    <message>
        <source>物料名</source>
        <translation>Material</translation>
    </message>
    <message>
        <source>当前芯片号</source>
        <translation>Cell</translation>
    </message>
    <message>
        <source>左上角</source>
        <translation>Upper left</translation>
    </message>
    <message>
        <source>右下角</source>
        <translation>Lower right</translation>
    </message>
    <message>
        <source>切换</source>
        <translation>Switch</translation>
    </message>
    <message>
        <source>第一个点</source>
        <translation>First point</translation>
    </message>
    <message>
        <source>第二个点</source>
        <translation>Second point</translation>
    </message>
    <message>
        <source>行 :</source>
        <translation>Rows:</translation>
    </message>
    <message>
        <source>列 :</source>
        <translation>Columns:</translation>
    </message>
    <message>
        <source>角度 :</source>
        <translation>Angle:</translation>
    </message>
    <message>
        <source>当前芯片号 :</source>
        <translation>Current cell:</translation>
    </message>
    <message>
        <source>物料名 :</source>
        <translation>Material:</translation>
    </message>
    <message>
        <source>移动</source>
        <translation>Move</translation>
    </message>
</context>
<context>
    <name>PageUcamTest</name>
    <message>
        <source>输入无效!</source>
        <translation>Invalid input!</translation>
    </message>
    <message>
        <source>保存失败!</source>
        <translation>Save failed!</translation>
    </message>
    <message>
        <source>上相机测试</source>
        <translation>Top camera test</translation>
    </message>
    <message>
        <source>静止画面, 相机未打开</source>
        <translation>Still picture: the camera is off</translation>
    </message>
    <message>
        <source>还原</source>
        <translation>Reset view</translation>
    </message>
    <message>
        <source>全屏</source>
        <translation>Full screen</translation>
    </message>
    <message>
        <source>打开</source>
        <translation>On</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Off</translation>
    </message>
    <message>
        <source>计算比例尺</source>
        <translation>Compute scale</translation>
    </message>
    <message>
        <source>确认位置</source>
        <translation>Confirm position</translation>
    </message>
    <message>
        <source>焦距</source>
        <translation>Focus</translation>
    </message>
    <message>
        <source>散料测试 :</source>
        <translation>Bulk test:</translation>
    </message>
    <message>
        <source>散料模板</source>
        <translation>Bulk template</translation>
    </message>
    <message>
        <source>最大值: </source>
        <translation>Maximum: </translation>
    </message>
    <message>
        <source>测试</source>
        <translation>Test</translation>
    </message>
    <message>
        <source>数据保存</source>
        <translation>Save data</translation>
    </message>
    <message>
        <source>导出散料库</source>
        <translation>Export bulk bank</translation>
    </message>
</context>
<context>
    <name>PageUpdateLog</name>
    <message>
        <source>----20261212
1. 生产页面: 元件列表、上相机图像、线阵传感器图像、气压与吸嘴显示, 启动/暂停/单步/终止.
2. 生产日志: 按日期和文件查看贴装记录与统计.
3. 待机时选择元件时若贴头正在动作, 不再移动相机.

----20261201
1. 文件列表与编辑模式: 坐标导入、基板设置、物料设置、坐标列表.
2. 设置与测试工具页面.

----20261115
1. 第一版: 手动控制、相机与贴装头测试.
</source>
        <translation>----20261212
1. Production page: component list, top camera picture, line sensor picture, pressures and nozzles; start/pause/step/stop.
2. Production log: placement records and statistics by date and job file.
3. When a component is chosen while idle and the head is moving, the camera no longer moves.

----20261201
1. Job file list and edit mode: coordinate import, board settings, material settings, coordinate list.
2. Settings and tools pages.

----20261115
1. First version: manual control, camera and head tests.
</translation>
    </message>
</context>
<context>
    <name>PageVibrationFeeder</name>
    <message>
        <source>料栈名</source>
        <translation>Stack</translation>
    </message>
    <message>
        <source>角度</source>
        <translation>Angle</translation>
    </message>
    <message>
        <source>取料延时</source>
        <translation>Delay</translation>
    </message>
    <message>
        <source>物料名</source>
        <translation>Material</translation>
    </message>
    <message>
        <source>角度 :</source>
        <translation>Angle:</translation>
    </message>
    <message>
        <source>取料延时 :</source>
        <translation>Pick delay:</translation>
    </message>
    <message>
        <source>物料名 :</source>
        <translation>Material:</translation>
    </message>
</context>
<context>
    <name>PageWorkLog</name>
    <message>
        <source>选择日期</source>
        <translation>Choose date</translation>
    </message>
    <message>
        <source>总计: </source>
        <translation>Total: </translation>
    </message>
    <message>
        <source>工作时间: </source>
        <translation>Working time: </translation>
    </message>
    <message>
        <source>文件数: </source>
        <translation>Job files: </translation>
    </message>
    <message>
        <source>元件数: </source>
        <translation>Components: </translation>
    </message>
    <message>
        <source>抛料数: </source>
        <translation>Dumped: </translation>
    </message>
    <message>
        <source>%1年 %2月</source>
        <translation>%2/%1</translation>
    </message>
    <message>
        <source>时间</source>
        <translation>Time</translation>
    </message>
    <message>
        <source>名称</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>文件信息: </source>
        <translation>Job file: </translation>
    </message>
    <message>
        <source>搜索</source>
        <translation>Search</translation>
    </message>
    <message>
        <source>文件分析</source>
        <translation>Job file analysis</translation>
    </message>
    <message>
        <source>位号</source>
        <translation>Reference</translation>
    </message>
    <message>
        <source>贴装结果</source>
        <translation>Placement result</translation>
    </message>
    <message>
        <source>所用贴头</source>
        <translation>Head used</translation>
    </message>
</context>
<context>
    <name>PageWorkProcess</name>
    <message>
        <source>位号</source>
        <translation>Reference</translation>
    </message>
    <message>
        <source>物料名</source>
        <translation>Material</translation>
    </message>
    <message>
        <source>封装名</source>
        <translation>Footprint</translation>
    </message>
    <message>
        <source>跳过</source>
        <translation>Skip</translation>
    </message>
    <message>
        <source>定位</source>
        <translation>Go to</translation>
    </message>
    <message>
        <source>料栈</source>
        <translation>Stack</translation>
    </message>
    <message>
        <source>适用吸嘴型号</source>
        <translation>Nozzle types</translation>
    </message>
    <message>
        <source>正在将文件写入磁盘, 未启动: 请在写完、进入待机后再按启动!</source>
        <translation>Files are being written to disk; the run was not started: press Start again once they are written and the machine is in standby!</translation>
    </message>
    <message>
        <source>设备尚未进入待机, 未启动: 请在待机后再按启动!</source>
        <translation>The machine is not in standby yet; the run was not started: press Start again once it is in standby!</translation>
    </message>
    <message>
        <source>%1 的 %2 不是有效数字, 无法移动!</source>
        <translation>%2 of %1 is not a valid number, cannot move!</translation>
    </message>
    <message>
        <source>第%1行</source>
        <translation>row %1</translation>
    </message>
    <message>
        <source>定位中...</source>
        <translation>Locating...</translation>
    </message>
    <message>
        <source>修改失败!</source>
        <translation>Change failed!</translation>
    </message>
    <message>
        <source>还原</source>
        <translation>Reset view</translation>
    </message>
    <message>
        <source>全屏</source>
        <translation>Full screen</translation>
    </message>
    <message>
        <source>贴头1</source>
        <translation>Head 1</translation>
    </message>
    <message>
        <source>贴头2</source>
        <translation>Head 2</translation>
    </message>
    <message>
        <source>气压值</source>
        <translation>Pressure</translation>
    </message>
    <message>
        <source>贴头1 : </source>
        <translation>Head 1: </translation>
    </message>
    <message>
        <source>贴头2 : </source>
        <translation>Head 2: </translation>
    </message>
    <message>
        <source>贴头1 :</source>
        <translation>Head 1: </translation>
    </message>
    <message>
        <source>贴头2 :</source>
        <translation>Head 2: </translation>
    </message>
    <message>
        <source>贴装信息</source>
        <translation>Placement</translation>
    </message>
    <message>
        <source>当前拼板号 : </source>
        <translation>Current panel: </translation>
    </message>
    <message>
        <source>当前元件号 : </source>
        <translation>Current component: </translation>
    </message>
    <message>
        <source>元件总数 : </source>
        <translation>Components: </translation>
    </message>
    <message>
        <source>贴装速度控制</source>
        <translation>Placement speed</translation>
    </message>
    <message>
        <source>启动</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>暂停</source>
        <translation>Pause</translation>
    </message>
    <message>
        <source>单步</source>
        <translation>Step</translation>
    </message>
    <message>
        <source>终止</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>更换吸嘴</source>
        <translation>Change nozzle</translation>
    </message>
    <message>
        <source>扫描吸嘴型号</source>
        <translation>Scan nozzle types</translation>
    </message>
    <message>
        <source>定位到当前元件?</source>
        <translation>Go to the current component?</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>更换吸嘴然后点击确定</source>
        <translation>Change the nozzle, then click OK</translation>
    </message>
</context>
<context>
    <name>PopUpSaveFile</name>
    <message>
        <source>message</source>
        <translation>Message</translation>
    </message>
    <message>
        <source>confirm</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>PopupAddFootprint</name>
    <message>
        <source>添加成功!</source>
        <translation>Added!</translation>
    </message>
    <message>
        <source>添加失败!</source>
        <translation>Add failed!</translation>
    </message>
    <message>
        <source>新增封装</source>
        <translation>New footprint</translation>
    </message>
    <message>
        <source>保存</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>封装名重复</source>
        <translation>Footprint name exists</translation>
    </message>
</context>
<context>
    <name>PopupAddMateriel</name>
    <message>
        <source>添加失败!</source>
        <translation>Add failed!</translation>
    </message>
    <message>
        <source>新增物料</source>
        <translation>New material</translation>
    </message>
    <message>
        <source>物料名: </source>
        <translation>Material: </translation>
    </message>
    <message>
        <source>搜索: </source>
        <translation>Search: </translation>
    </message>
    <message>
        <source>封装名: </source>
        <translation>Footprint: </translation>
    </message>
    <message>
        <source>保存</source>
        <translation>Save</translation>
    </message>
</context>
<context>
    <name>PopupBulkBank</name>
    <message>
        <source>散料号: </source>
        <translation>Bulk no.: </translation>
    </message>
</context>
<context>
    <name>PopupChooseAccuracy</name>
    <message>
        <source>精度模式</source>
        <translation>Accuracy mode</translation>
    </message>
</context>
<context>
    <name>PopupChoosePitch</name>
    <message>
        <source>进給量</source>
        <translation>Feed step</translation>
    </message>
</context>
<context>
    <name>PopupChooseStack</name>
    <message>
        <source>选择料栈</source>
        <translation>Choose stack</translation>
    </message>
</context>
<context>
    <name>PopupColumnExchange</name>
    <message>
        <source>将此列分配为:</source>
        <translation>Assign this column as:</translation>
    </message>
</context>
<context>
    <name>PopupComponentBatch</name>
    <message>
        <source>修改成功!</source>
        <translation>Changed!</translation>
    </message>
    <message>
        <source>修改失败!</source>
        <translation>Change failed!</translation>
    </message>
    <message>
        <source>排序中...</source>
        <translation>Sorting...</translation>
    </message>
    <message>
        <source>排序完成!</source>
        <translation>Sorted!</translation>
    </message>
    <message>
        <source>排序失败!</source>
        <translation>Sorting failed!</translation>
    </message>
    <message>
        <source>删除位号相同元件?</source>
        <translation>Delete components with the same reference?</translation>
    </message>
    <message>
        <source>删除物料相同元件?</source>
        <translation>Delete components with the same material?</translation>
    </message>
    <message>
        <source>是</source>
        <translation>Yes</translation>
    </message>
    <message>
        <source>否</source>
        <translation>No</translation>
    </message>
    <message>
        <source>元件批量操作</source>
        <translation>Component batch edit</translation>
    </message>
    <message>
        <source>位号 : </source>
        <translation>Reference: </translation>
    </message>
    <message>
        <source>物料类型 : </source>
        <translation>Material: </translation>
    </message>
    <message>
        <source>拼板 : </source>
        <translation>Panel: </translation>
    </message>
    <message>
        <source>整体 : </source>
        <translation>All: </translation>
    </message>
    <message>
        <source>角度增减: </source>
        <translation>Angle change: </translation>
    </message>
    <message>
        <source>应用</source>
        <translation>Apply</translation>
    </message>
    <message>
        <source>坐标偏移: </source>
        <translation>Offset: </translation>
    </message>
    <message>
        <source>跳过</source>
        <translation>Skip</translation>
    </message>
    <message>
        <source>取消跳过</source>
        <translation>Unskip</translation>
    </message>
    <message>
        <source>删除</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>路径优化</source>
        <translation>Optimise path</translation>
    </message>
</context>
<context>
    <name>PopupComponentMaterial</name>
    <message>
        <source>修改失败!</source>
        <translation>Change failed!</translation>
    </message>
    <message>
        <source>物料名|封装名</source>
        <translation>Material|Footprint</translation>
    </message>
</context>
<context>
    <name>PopupExportBulk</name>
    <message>
        <source>散料库数据导出</source>
        <translation>Export bulk bank data</translation>
    </message>
    <message>
        <source>导出</source>
        <translation>Export</translation>
    </message>
</context>
<context>
    <name>PopupFootprintMatch</name>
    <message>
        <source>无数据匹配!</source>
        <translation>Nothing matches!</translation>
    </message>
    <message>
        <source>封装模糊匹配</source>
        <translation>Fuzzy footprint match</translation>
    </message>
    <message>
        <source>封装名</source>
        <translation>Footprint</translation>
    </message>
    <message>
        <source>匹配名</source>
        <translation>Match</translation>
    </message>
    <message>
        <source>勾选</source>
        <translation>Select</translation>
    </message>
    <message>
        <source>替换</source>
        <translation>Replace</translation>
    </message>
</context>
<context>
    <name>PopupFootprintParams</name>
    <message>
        <source>修改失败!</source>
        <translation>Change failed!</translation>
    </message>
    <message>
        <source>修改封装参数</source>
        <translation>Change footprint settings</translation>
    </message>
    <message>
        <source>保存</source>
        <translation>Save</translation>
    </message>
</context>
<context>
    <name>PopupHeightTest</name>
    <message>
        <source>贴料高度测试</source>
        <translation>Place height test</translation>
    </message>
    <message>
        <source>取料高度测试</source>
        <translation>Pick height test</translation>
    </message>
    <message>
        <source>选择贴装头:</source>
        <translation>Head:</translation>
    </message>
    <message>
        <source>高度:</source>
        <translation>Height:</translation>
    </message>
</context>
<context>
    <name>PopupImportBulk</name>
    <message>
        <source>散料保存</source>
        <translation>Save bulk</translation>
    </message>
    <message>
        <source>保存</source>
        <translation>Save</translation>
    </message>
</context>
<context>
    <name>PopupMaterialAdvanced</name>
    <message>
        <source>真空延时</source>
        <translation>Vacuum delay</translation>
    </message>
    <message>
        <source>取料延时</source>
        <translation>Pick delay</translation>
    </message>
    <message>
        <source>贴料延时</source>
        <translation>Place delay</translation>
    </message>
    <message>
        <source>高度设置</source>
        <translation>Heights</translation>
    </message>
    <message>
        <source>取料高度</source>
        <translation>Pick height</translation>
    </message>
    <message>
        <source>贴装高度</source>
        <translation>Place height</translation>
    </message>
    <message>
        <source>持料高度</source>
        <translation>Carry height</translation>
    </message>
    <message>
        <source>物料信息</source>
        <translation>Material information</translation>
    </message>
    <message>
        <source>重取次数</source>
        <translation>Pick retries</translation>
    </message>
    <message>
        <source>物料高级设置</source>
        <translation>Advanced material settings</translation>
    </message>
    <message>
        <source>高度测试</source>
        <translation>Height test</translation>
    </message>
    <message>
        <source>保存</source>
        <translation>Save</translation>
    </message>
</context>
<context>
    <name>PopupMaterialCopy</name>
    <message>
        <source>当前物料信息同步到其他物料</source>
        <translation>Copy this material's settings to other materials</translation>
    </message>
    <message>
        <source>物料名</source>
        <translation>Material</translation>
    </message>
    <message>
        <source>封装名</source>
        <translation>Footprint</translation>
    </message>
    <message>
        <source>选项</source>
        <translation>Options</translation>
    </message>
    <message>
        <source>数据同步</source>
        <translation>Data sync</translation>
    </message>
</context>
<context>
    <name>PopupMaterialStack</name>
    <message>
        <source>修改失败!</source>
        <translation>Change failed!</translation>
    </message>
    <message>
        <source>料栈%1已被物料%2使用，请确认是同一种芯片！</source>
        <translation>Stack %1 is already used by material %2: make sure it is the same part!</translation>
    </message>
    <message>
        <source>选择料栈</source>
        <translation>Choose stack</translation>
    </message>
</context>
<context>
    <name>PopupMaterialSync</name>
    <message>
        <source>同步失败!</source>
        <translation>Sync failed!</translation>
    </message>
    <message>
        <source>物料库数值超出范围, 未同步: %1</source>
        <translation>Library values out of range, not synced: %1</translation>
    </message>
    <message>
        <source>料栈%1上有多个物料: %2，请确认是同一种芯片！</source>
        <translation>Several materials on stack %1 (%2): make sure they are the same part!</translation>
    </message>
    <message>
        <source>数据同步</source>
        <translation>Data sync</translation>
    </message>
    <message>
        <source>数据同步到物料库</source>
        <translation>Data to the material library</translation>
    </message>
    <message>
        <source>数据从物料库同步</source>
        <translation>Data from the material library</translation>
    </message>
</context>
<context>
    <name>PopupMoveToRow</name>
    <message>
        <source>移动到指定行</source>
        <translation>Move to row</translation>
    </message>
    <message>
        <source>移动</source>
        <translation>Move</translation>
    </message>
</context>
<context>
    <name>PopupNewStackBank</name>
    <message>
        <source>新建料栈库</source>
        <translation>New stack bank</translation>
    </message>
    <message>
        <source>库名: </source>
        <translation>Bank name: </translation>
    </message>
    <message>
        <source>创建</source>
        <translation>Create</translation>
    </message>
</context>
<context>
    <name>PopupNozzleTypesInUse</name>
    <message>
        <source>所用吸嘴列表</source>
        <translation>Nozzle types in use</translation>
    </message>
    <message>
        <source>吸嘴型号</source>
        <translation>Nozzle type</translation>
    </message>
</context>
<context>
    <name>RowChooser</name>
    <message>
        <source>“%1”未能保存, 仍为空!</source>
        <translation>“%1” was not saved: it is still empty!</translation>
    </message>
    <message>
        <source>“%1”未能保存, 仍为“%2”!</source>
        <translation>“%1” was not saved: it is still “%2”!</translation>
    </message>
</context>
<context>
    <name>SaveFile</name>
    <message>
        <source>文件已在编辑之外被修改, 不能保存!</source>
        <translation>The job file was changed outside the editor; it cannot be saved!</translation>
    </message>
    <message>
        <source>保存失败!</source>
        <translation>Save failed!</translation>
    </message>
    <message>
        <source>保存当前文件?</source>
        <translation>Save the job file?</translation>
    </message>
    <message>
        <source>是</source>
        <translation>Yes</translation>
    </message>
    <message>
        <source>否</source>
        <translation>No</translation>
    </message>
</context>
<context>
    <name>ScanChooser</name>
    <message>
        <source>3D扫描参数</source>
        <translation>3D scan settings</translation>
    </message>
    <message>
        <source>扫描高度: </source>
        <translation>Scan height: </translation>
    </message>
    <message>
        <source>扫描范围: </source>
        <translation>Scan range: </translation>
    </message>
    <message>
        <source>保存</source>
        <translation>Save</translation>
    </message>
</context>
<context>
    <name>ScanNozzleInfo</name>
    <message>
        <source>吸嘴信息</source>
        <translation>Nozzle information</translation>
    </message>
    <message>
        <source>当前吸嘴型号 :</source>
        <translation>Current nozzle types:</translation>
    </message>
    <message>
        <source> 贴头1 --%1  H:%2 V:%3</source>
        <translation> Head 1: %1, radius H %2 mm, V %3 mm</translation>
    </message>
    <message>
        <source> 贴头2 --%1  H:%2 V:%3</source>
        <translation> Head 2: %1, radius H %2 mm, V %3 mm</translation>
    </message>
</context>
<context>
    <name>SecurityLocate</name>
    <message>
        <source>%1/%2 的偏移不是有效数字, 无法移动!</source>
        <translation>The offset to %1/%2 is not a valid number, cannot move!</translation>
    </message>
</context>
<context>
    <name>SensorInfo</name>
    <message>
        <source>range_θ</source>
        <translation>Angle range</translation>
    </message>
    <message>
        <source>top_xxx</source>
        <translation>Top</translation>
    </message>
    <message>
        <source>middle</source>
        <translation>Middle</translation>
    </message>
    <message>
        <source>bottom_xxx</source>
        <translation>Bottom</translation>
    </message>
</context>
<context>
    <name>Setting</name>
    <message>
        <source>设备忙</source>
        <translation>Machine busy</translation>
    </message>
</context>
<context>
    <name>ShowDcamImage</name>
    <message>
        <source>下相机图片</source>
        <translation>Platform camera picture</translation>
    </message>
</context>
<context>
    <name>Socket</name>
    <message>
        <source>机器未连接!</source>
        <translation>Machine not connected!</translation>
    </message>
</context>
<context>
    <name>SpAffine</name>
    <message>
        <source>锚定...</source>
        <translation>Anchoring...</translation>
    </message>
</context>
<context>
    <name>SpOriginFix</name>
    <message>
        <source>原点校正...</source>
        <translation>Origin correction...</translation>
    </message>
</context>
<context>
    <name>SpRplNzl</name>
    <message>
        <source>更换吸嘴...</source>
        <translation>Changing the nozzle...</translation>
    </message>
</context>
<context>
    <name>SpStackFix</name>
    <message>
        <source>料栈校正...</source>
        <translation>Correcting stacks...</translation>
    </message>
</context>
<context>
    <name>StFixStack</name>
    <message>
        <source>料栈校准失败!</source>
        <translation>Stack calibration failed!</translation>
    </message>
    <message>
        <source>以下料栈校正失败:</source>
        <translation>These stacks could not be corrected:</translation>
    </message>
</context>
<context>
    <name>Stack</name>
    <message>
        <source>料站无效: %1</source>
        <translation>Invalid stack: %1</translation>
    </message>
</context>
<context>
    <name>StackTeach</name>
    <message>
        <source>拉针有撞机风险!</source>
        <translation>The needle risks a collision!</translation>
    </message>
    <message>
        <source>料栈设置</source>
        <translation>Stack settings</translation>
    </message>
    <message>
        <source>未选择料栈, 请在物料的菜单中选择"修改料栈"</source>
        <translation>No stack chosen: choose "Change stack" in the material's menu</translation>
    </message>
    <message>
        <source>%1 不是本机的料栈, 请在物料的菜单中选择"修改料栈"</source>
        <translation>%1 is not a stack of this machine: choose "Change stack" in the material's menu</translation>
    </message>
    <message>
        <source>已锁定</source>
        <translation>Locked</translation>
    </message>
    <message>
        <source>未锁定</source>
        <translation>Unlocked</translation>
    </message>
    <message>
        <source>局部</source>
        <translation>Local</translation>
    </message>
    <message>
        <source>全局</source>
        <translation>Global</translation>
    </message>
    <message>
        <source>锁定位置</source>
        <translation>Lock position</translation>
    </message>
    <message>
        <source>料位</source>
        <translation>Pick point</translation>
    </message>
    <message>
        <source>针位</source>
        <translation>Needle point</translation>
    </message>
    <message>
        <source>选择十字光标颜色</source>
        <translation>Cross-hair colour</translation>
    </message>
    <message>
        <source>默认</source>
        <translation>Default</translation>
    </message>
    <message>
        <source>白色</source>
        <translation>White</translation>
    </message>
    <message>
        <source>黑色</source>
        <translation>Black</translation>
    </message>
    <message>
        <source>红色</source>
        <translation>Red</translation>
    </message>
    <message>
        <source>蓝色</source>
        <translation>Blue</translation>
    </message>
    <message>
        <source>自动校正</source>
        <translation>Auto correct</translation>
    </message>
    <message>
        <source>进料</source>
        <translation>Feed</translation>
    </message>
    <message>
        <source>震动飞达</source>
        <translation>Vibration feeder</translation>
    </message>
    <message>
        <source>取料延时</source>
        <translation>Pick delay</translation>
    </message>
    <message>
        <source>托盘料栈</source>
        <translation>Tray</translation>
    </message>
    <message>
        <source>行</source>
        <translation>Rows</translation>
    </message>
    <message>
        <source>列</source>
        <translation>Columns</translation>
    </message>
    <message>
        <source>左上角第一个点</source>
        <translation>Upper left 1</translation>
    </message>
    <message>
        <source>左上角第二个点</source>
        <translation>Upper left 2</translation>
    </message>
    <message>
        <source>右下角第一个点</source>
        <translation>Lower right 1</translation>
    </message>
    <message>
        <source>右下角第二个点</source>
        <translation>Lower right 2</translation>
    </message>
    <message>
        <source>锁定</source>
        <translation>Lock</translation>
    </message>
    <message>
        <source>当前芯片号</source>
        <translation>Current cell</translation>
    </message>
    <message>
        <source>散料托盘</source>
        <translation>Bulk tray</translation>
    </message>
    <message>
        <source>最大值: </source>
        <translation>Maximum: </translation>
    </message>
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
    <message>
        <source>模板: </source>
        <translation>Template: </translation>
    </message>
    <message>
        <source>数据清除</source>
        <translation>Clear data</translation>
    </message>
    <message>
        <source>识别个数: </source>
        <translation>Found: </translation>
    </message>
</context>
<context>
    <name>SysService</name>
    <message>
        <source>舱门打开...</source>
        <translation>Cover open...</translation>
    </message>
</context>
<context>
    <name>TemplateChooser</name>
    <message>
        <source>名称</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>图片</source>
        <translation>Picture</translation>
    </message>
</context>
<context>
    <name>Tips</name>
    <message>
        <source>提示</source>
        <translation>Tips</translation>
    </message>
</context>
<context>
    <name>ToolReplaceNozzle</name>
    <message>
        <source>更换吸嘴...</source>
        <translation>Changing the nozzle...</translation>
    </message>
</context>
<context>
    <name>ToolsCamera</name>
    <message>
        <source>上相机比例系数: %1</source>
        <translation>Top camera scale: %1</translation>
    </message>
    <message>
        <source>下相机比例系数: %1</source>
        <translation>Platform camera scale: %1</translation>
    </message>
</context>
<context>
    <name>ToolsDcam</name>
    <message>
        <source>移动目标无效: %1/%2</source>
        <translation>Invalid move target: %1/%2</translation>
    </message>
    <message>
        <source>角度测试失败: 第1个位置未找到芯片</source>
        <translation>Angle test failed: no part found at the first position</translation>
    </message>
    <message>
        <source>角度测试失败: 第2个位置未找到芯片</source>
        <translation>Angle test failed: no part found at the second position</translation>
    </message>
    <message>
        <source>角度测试失败: 无法计算角度</source>
        <translation>Angle test failed: the angle could not be computed</translation>
    </message>
</context>
<context>
    <name>ToolsNozzle</name>
    <message>
        <source>吸嘴1复位</source>
        <translation>Home nozzle 1</translation>
    </message>
    <message>
        <source>吸嘴2复位</source>
        <translation>Home nozzle 2</translation>
    </message>
</context>
<context>
    <name>TrayInfo</name>
    <message>
        <source>左上角</source>
        <translation>Upper left</translation>
    </message>
    <message>
        <source>第一个点</source>
        <translation>Point 1</translation>
    </message>
    <message>
        <source>第二个点</source>
        <translation>Point 2</translation>
    </message>
    <message>
        <source>右下角</source>
        <translation>Lower right</translation>
    </message>
    <message>
        <source>当前模板为4行7列</source>
        <translation>This template has 4 rows and 7 columns</translation>
    </message>
</context>
<context>
    <name>ValueChooser</name>
    <message>
        <source>修改失败!</source>
        <translation>Change failed!</translation>
    </message>
</context>
<context>
    <name>Warning</name>
    <message>
        <source>警告</source>
        <translation>Warning</translation>
    </message>
</context>
<context>
    <name>WorkActive</name>
    <message>
        <source>以下元件贴装时被中断,请查看电路板上是否已贴上:
%1</source>
        <translation>Placing these components was interrupted. Check on the board whether they are already placed:
%1</translation>
    </message>
    <message>
        <source>原点校正失败!</source>
        <translation>Origin correction failed!</translation>
    </message>
    <message>
        <source>锚定拼板失败!</source>
        <translation>Panel anchoring failed!</translation>
    </message>
    <message>
        <source>更换吸嘴失败!</source>
        <translation>Nozzle change failed!</translation>
    </message>
    <message>
        <source>以下元件无法匹配到合适的吸嘴类型将被跳过:</source>
        <translation>These components match no nozzle type and will be skipped:</translation>
    </message>
    <message>
        <source>拼板或基板原点在生成坐标后已更改, 请重新生成坐标!</source>
        <translation>The panels or the board origin changed after "Generate coordinates": generate the coordinates again!</translation>
    </message>
    <message>
        <source>拼板 %1</source>
        <translation>panel %1</translation>
    </message>
    <message>
        <source>以下拼板没有元件: 若要贴装这些拼板, 请重新生成坐标; 否则请跳过这些拼板:
%1</source>
        <translation>These panels have no components: to place them, generate the coordinates again; otherwise skip them:
%1</translation>
    </message>
    <message>
        <source>无法核对任务文件中的电路板, 请检查任务文件!
%1</source>
        <translation>The job file's board could not be checked: check the job file!
%1</translation>
    </message>
    <message>
        <source>%1, 另有 %2 个</source>
        <translation>%1 and %2 more</translation>
    </message>
    <message>
        <source>以下元件在元件列表中找不到, 无法运行:</source>
        <translation>These components are not in the component list; the run cannot start:</translation>
    </message>
    <message>
        <source>以下元件的贴装坐标或角度不是有效数字, 无法运行:</source>
        <translation>These components have a place position or angle that is not a valid number; the run cannot start:</translation>
    </message>
    <message>
        <source>以下元件超出行程, 无法运行: 请检查其坐标, 以及"基板设置"中基板和拼板的位置:</source>
        <translation>These components lie beyond the travel; the run cannot start: check their positions, and the board's and panels' positions in "Board settings":</translation>
    </message>
    <message>
        <source>以下元件在基板下边缘之下, 无法运行: 请检查其坐标; 若基板下边缘有误, 请在"基板设置"中重新示教基板左下角和右下角:</source>
        <translation>These components lie below the board's bottom edge; the run cannot start: check their positions; if the bottom edge is wrong, teach the board's left-bottom and right-bottom corners again in "Board settings":</translation>
    </message>
    <message>
        <source>以下元件超出基板左下角, 无法运行: 请检查其坐标; 若基板左下角有误, 请在"基板设置"中重新示教:</source>
        <translation>These components lie beyond the board's left-bottom corner; the run cannot start: check their positions; if the corner is wrong, teach it again in "Board settings":</translation>
    </message>
    <message>
        <source>以下元件超出基板右下角, 无法运行: 请检查其坐标; 若基板右下角有误, 请在"基板设置"中重新示教:</source>
        <translation>These components lie beyond the board's right-bottom corner; the run cannot start: check their positions; if the corner is wrong, teach it again in "Board settings":</translation>
    </message>
    <message>
        <source>以下元件不在电路板上, 无法运行:</source>
        <translation>These components lie off the board; the run cannot start:</translation>
    </message>
    <message>
        <source>其中以下元件在设计范围之外: 若位置无误, 请在"坐标列表"的实时画面上移动确认, 或用"校正"确认:</source>
        <translation>Of these, the following lie outside the design: if their positions are right, confirm them by moving them on the live picture of "Coordinate list", or with "Correct":</translation>
    </message>
    <message>
        <source>以下元件的位置无从核对 (基板左下角和右下角未示教, 也未在实时画面上确认), 无法运行: 请在"基板设置"中示教基板左下角和右下角, 或在"坐标列表"的实时画面上移动确认:</source>
        <translation>Nothing bounds the places of these components (the board's left-bottom and right-bottom corners are not taught, and their places were not confirmed on the live picture); the run cannot start: teach the two corners in "Board settings", or confirm each place by moving it on the live picture of "Coordinate list":</translation>
    </message>
    <message>
        <source>第%1行</source>
        <translation>row %1</translation>
    </message>
    <message>
        <source>以下基准点的坐标不是有效数字, 无法运行:</source>
        <translation>These fiducials have a position that is not a valid number; the run cannot start:</translation>
    </message>
    <message>
        <source>以下基准点从未示教, 无法运行: 请在"基板设置"的"2.基准点设置"中按其"锁定"示教:</source>
        <translation>These fiducials were never taught; the run cannot start: teach each with its "Lock" under "2. Fiducials" in "Board settings":</translation>
    </message>
    <message>
        <source>基准点 %1</source>
        <translation>Fiducial %1</translation>
    </message>
    <message>
        <source>任务文件的元件列表在运行中被更改, 运行已停止. 以下元件尚未贴装, 再次运行将贴装它们 (已贴装的元件不再贴装):</source>
        <translation>The job file's component list was changed during the run; the run stopped. These components are not placed yet; Run again places them (no placed component is placed again):</translation>
    </message>
    <message>
        <source>运行策略出错!</source>
        <translation>Run strategy error!</translation>
    </message>
    <message>
        <source>%1(%2)取料%3失败!</source>
        <translation>%1 (%2): picking %3 failed!</translation>
    </message>
    <message>
        <source>吸嘴没有找到!</source>
        <translation>Nozzle not found!</translation>
    </message>
    <message>
        <source>工作完成</source>
        <translation>Job done</translation>
    </message>
    <message>
        <source>%1 贴装位置不在电路板上, 已跳过</source>
        <translation>%1: place position is not on the board, component skipped</translation>
    </message>
    <message>
        <source>%1 贴装坐标或角度不是有效数字, 已跳过</source>
        <translation>%1: place position or angle is not a valid number, component skipped</translation>
    </message>
    <message>
        <source>%1 贴装位置超出行程, 已跳过</source>
        <translation>%1: place position is beyond the travel, component skipped</translation>
    </message>
    <message>
        <source>贴装后吸嘴上仍有元件!</source>
        <translation>A part is still on the nozzle after placing!</translation>
    </message>
    <message>
        <source>%1的贴装记录无法保存,元件已抛料!</source>
        <translation>The placement of %1 could not be recorded: its part was dumped!</translation>
    </message>
</context>
<context>
    <name>WorkPickFailed</name>
    <message>
        <source>警告</source>
        <translation>Warning</translation>
    </message>
    <message>
        <source>跳过元件</source>
        <translation>Skip component</translation>
    </message>
    <message>
        <source>跳过料栈</source>
        <translation>Skip stack</translation>
    </message>
    <message>
        <source>继续</source>
        <translation>Continue</translation>
    </message>
    <message>
        <source>终止</source>
        <translation>Stop</translation>
    </message>
</context>
<context>
    <name>WorkPlacing</name>
    <message>
        <source>已贴装</source>
        <translation>Already placed</translation>
    </message>
    <message>
        <source>重新贴装</source>
        <translation>Place again</translation>
    </message>
</context>
<context>
    <name>WorkResume</name>
    <message>
        <source>该文件尚未贴装完成,是否断点续贴?</source>
        <translation>This job file was not finished. Resume where it stopped?</translation>
    </message>
    <message>
        <source>是</source>
        <translation>Yes</translation>
    </message>
    <message>
        <source>否</source>
        <translation>No</translation>
    </message>
</context>
<context>
    <name>WorkSummary</name>
    <message>
        <source>工作总结</source>
        <translation>Job summary</translation>
    </message>
    <message>
        <source>物料</source>
        <translation>Material</translation>
    </message>
    <message>
        <source>封装</source>
        <translation>Footprint</translation>
    </message>
    <message>
        <source>数量</source>
        <translation>Quantity</translation>
    </message>
    <message>
        <source>吸嘴型号</source>
        <translation>Nozzle type</translation>
    </message>
    <message>
        <source>更换吸嘴</source>
        <translation>Change nozzle</translation>
    </message>
    <message>
        <source>更换吸嘴然后点击确定</source>
        <translation>Change the nozzle, then click OK</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>libformat</name>
    <message>
        <source>左料栈 : </source>
        <translation>Left stacks : </translation>
    </message>
    <message>
        <source>右料栈 : </source>
        <translation>Right stacks : </translation>
    </message>
    <message>
        <source>震动飞达 : </source>
        <translation>Vibration feeders : </translation>
    </message>
    <message>
        <source>托盘料栈 : </source>
        <translation>Trays : </translation>
    </message>
    <message>
        <source>散料托盘 : </source>
        <translation>Bulk trays : </translation>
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
    <message>
        <source>手动测试</source>
        <translation>Manual</translation>
    </message>
    <message>
        <source>出厂设置</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source>工具</source>
        <translation>Tools</translation>
    </message>
</context>
</TS>
