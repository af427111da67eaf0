component-text 1
object frmTreeGuidsim: TfrmTreeGuidsim
  Width = 700
  Height = 560
  Caption = 'Справочник'
  KeyPreview = True
  OnKeyPress = FormKeyPress
  object TitlePanel: TPanel
    Align = alTop
    Height = 34
    BevelOuter = bvNone
    Color = 16777215
    object TitleImage: TImage
      Left = 6
      Top = 5
      Width = 24
      Height = 24
      Center = True
    end
    object TitleCaption: TLabel
      Left = 38
      Top = 8
      Caption = 'Справочник'
      Font.Style = [fsBold]
      ParentFont = False
    end
  end
  object ModalPanel: TPanel
    Align = alBottom
    Height = 38
    BevelOuter = bvNone
    Visible = False
    object CheckOnTop: TCheckBox
      Left = 8
      Top = 10
      Width = 220
      Caption = 'Закрепить окно'
      Hint = 'Окно не будет закрываться при выборе элемента или нажатии на кнопку OK'
    end
    object ModalPanelRight: TPanel
      Align = alRight
      Width = 190
      BevelOuter = bvNone
      object B_ok: TButton
        Left = 8
        Top = 6
        Width = 84
        Caption = 'Ok'
        Default = True
        ModalResult = 1
      end
      object b_cancel: TButton
        Left = 98
        Top = 6
        Width = 84
        Caption = 'Отмена'
        Cancel = True
        ModalResult = 2
      end
    end
  end
  object dxBarDockControl1: TdxBarDockControl
    Align = alTop
    Height = 26
  end
  object cxPageControl1: TcxPageControl
    Align = alClient
    HideTabs = True
    object cxTabSheet1: TcxTabSheet
      Caption = 'Группы'
      object GroupsTreeList: TcxDBTreeList
        Align = alClient
        DataController.DataSource = DSGroupsDataSet
        DataController.KeyField = 'IDKEY'
        DataController.ParentField = 'IDPARENT'
        RootValue = 255
        DragMode = dmAutomatic
        OptionsView.Headers = False
        OptionsSelection.MultiSelect = True
        OptionsBehavior.IncSearch = True
        PopupMenu = GroupsPopupMenu
        OnDblClick = GroupsTreeListDblClick
      end
    end
    object cxTabSheet2: TcxTabSheet
      Caption = 'Поиск'
      object SearchGroupBox: TGroupBox
        Align = alTop
        Height = 56
        Caption = 'Панель поиска'
        object SearchFieldsLabel: TLabel
          Left = 10
          Top = 24
          Caption = 'Наийти в'
        end
        object cxFieldsComboBox: TcxComboBox
          Left = 80
          Top = 20
          Width = 180
          Hint = 'Поле, по которому будет произведен поиск'
          Properties.DropDownListStyle = lsFixedList
        end
        object SearchtextLabel: TLabel
          Left = 276
          Top = 24
          Caption = 'Фрагмент'
        end
        object cxSearchText: TcxButtonEdit
          Left = 346
          Top = 20
          Width = 240
          Hint = 'Введите фрагмент для поиска и нажмите клавишу Enter или кнопку с биноклем. Условием поиска будет наличие фрагмента в указанном поле.'
          Properties.Buttons = <
            item
              Default = True
              Kind = bkGlyph
            end>
        end
      end
      object cxGrid1: TcxGrid
        Align = alClient
        object GridList: TcxGridDBBandedTableView
          DataController.DataSource = DSGroupsDataSet
          OptionsView.GroupByBox = False
          OptionsView.BandHeaders = False
          OptionsSelection.MultiSelect = True
          OptionsBehavior.IncSearch = True
          OnDblClick = GridListDblClick
        end
      end
    end
  end
  object pFIBTransaction1: TpFIBTransaction
    TRParams = (
      'read'
      'read_committed'
      'rec_version'
      'nowait')
    Timeout = 600000
  end
  object pFIBTransaction2: TpFIBTransaction
    TRParams = (
      'write'
      'read_committed'
      'rec_version'
      'nowait')
    Timeout = 600000
  end
  object GroupsDataSet: TpFIBDataSet
    Transaction = pFIBTransaction1
    UpdateTransaction = pFIBTransaction2
    AutoCommit = True
  end
  object DSGroupsDataSet: TDataSource
    DataSet = GroupsDataSet
  end
  object SearchDataSet: TpFIBDataSet
    Transaction = pFIBTransaction1
    UpdateTransaction = pFIBTransaction2
    AutoCommit = True
  end
  object ToolsImages: TImageList
  end
  object TreeImages: TImageList
  end
  object ActionList1: TActionList
    Images = ToolsImages
    object AddRoot: TFIBDataSetAddRoot
      Caption = 'Создать группу'
      ImageIndex = 0
      Hint = 'Создать корневою группу. Группа будет добавлена в конец списка на первом уровне.'
      ShortCut = 16429
      DataSource = DSGroupsDataSet
      GridView = GroupsTreeList
      KeyField = 'IDKEY'
      ParentField = 'IDPARENT'
      BeforeExecuteAsk = AddRootBeforeExecuteAsk
      AfterExecute = AddRootAfterExecute
    end
    object AddSub: TFIBDataSetAddSubRoot
      Caption = 'Создать подгруппу'
      ImageIndex = 1
      Hint = 'Добавить подгруппу для активной группы.'
      ShortCut = 49197
      DataSource = DSGroupsDataSet
      GridView = GroupsTreeList
      KeyField = 'IDKEY'
      ParentField = 'IDPARENT'
      BeforeExecuteAsk = AddRootBeforeExecuteAsk
      AfterExecute = AddSubAfterExecute
    end
    object Addlist: TFIBDataSetAddSubRoot
      Caption = 'Добавить'
      ImageIndex = 4
      Hint = 'Добавить строку к списку'
      ShortCut = 16457
      DataSource = DSGroupsDataSet
      GridView = GroupsTreeList
      KeyField = 'IDKEY'
      ParentField = 'IDPARENT'
    end
    object EditNode: TFIBDataSetEdit
      Caption = 'Переименовать'
      ImageIndex = 2
      Hint = 'Изменить название активной группе'
      ShortCut = 115
      DataSource = DSGroupsDataSet
      GridView = GroupsTreeList
      AfterExecuteAsk = EditNodeAfterExecuteAsk
    end
    object DeleteNode: TFIBDataSetDelete
      Caption = 'Удалить'
      ImageIndex = 3
      Hint = 'Удалить активную группу и подчиненные подгруппы.'
      ShortCut = 119
      DataSource = DSGroupsDataSet
      GridView = GroupsTreeList
    end
    object Search: TAction
      Caption = 'Поиск'
      ImageIndex = 7
      Hint = 'Отобразить поисковую панель'
      ShortCut = 118
    end
    object HelpOnHelp: THelpOnHelp
      Caption = 'Справка'
      ImageIndex = 9
      ShortCut = 112
    end
  end
  object dxBarManager1: TdxBarManager
    Images = ToolsImages
    Bars = <
      item
        Caption = 'Группы'
        DockControl = dxBarDockControl1
        DockingStyle = dsTop
        ItemLinks = <
          item
            Item = dxBarButtonAddRoot
          end
          item
            Item = dxBarButtonAddSub
          end
          item
            Item = dxBarButtonAddlist
          end
          item
            Item = dxBarButtonEditNode
          end
          item
            Item = dxBarButtonDeleteNode
          end
          item
            BeginGroup = True
            Item = dxBarButtonSearch
          end
          item
            BeginGroup = True
            Item = dxBarButtonHelp
          end>
      end>
  end
  object dxBarButtonAddRoot: TdxBarButton
    Action = AddRoot
  end
  object dxBarButtonAddSub: TdxBarButton
    Action = AddSub
  end
  object dxBarButtonAddlist: TdxBarButton
    Action = Addlist
  end
  object dxBarButtonEditNode: TdxBarButton
    Action = EditNode
  end
  object dxBarButtonDeleteNode: TdxBarButton
    Action = DeleteNode
  end
  object dxBarButtonSearch: TdxBarButton
    Action = Search
    ButtonStyle = bsChecked
  end
  object dxBarButtonHelp: TdxBarButton
    Action = HelpOnHelp
  end
  object GroupsPopupMenu: TPopupMenu
    Images = ToolsImages
    object GroupsPopupMenuAddRoot: TMenuItem
      Action = AddRoot
    end
    object GroupsPopupMenuAddSub: TMenuItem
      Action = AddSub
    end
    object GroupsPopupMenuAddlist: TMenuItem
      Action = Addlist
    end
    object GroupsPopupMenuEditNode: TMenuItem
      Action = EditNode
    end
    object GroupsPopupMenuDeleteNode: TMenuItem
      Action = DeleteNode
    end
    object GroupsPopupMenuLine1: TMenuItem
      Caption = '-'
    end
    object GroupsPopupMenuSearch: TMenuItem
      Action = Search
    end
  end
  object cxPropertiesStore1: TcxPropertiesStore
    Active = False
    Components = <
      item
        Component = AddRoot
        Properties = (
          'ShortCut')
      end
      item
        Component = AddSub
        Properties = (
          'ShortCut')
      end
      item
        Component = Addlist
        Properties = (
          'ShortCut')
      end
      item
        Component = EditNode
        Properties = (
          'ShortCut')
      end
      item
        Component = DeleteNode
        Properties = (
          'ShortCut')
      end
      item
        Component = Search
        Properties = (
          'ShortCut')
      end>
  end
end
